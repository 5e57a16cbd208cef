/*
 * Runs the main window: browsing and selecting files, gathering the conversion choices, starting
 * runs and showing previews. CurrentSettings copies the widgets into settings_, which also holds
 * what they do not, such as qualities, custom size, transformations and destination; ShowSettings
 * goes the other way. PrepareBatch builds a batch, StartRun hands it to run_, and signals from
 * run_ bring back progress, pictures and the end. A clicked file feeds the source preview directly
 * and the result preview through result_. The flag running_ holds back handlers that would disturb
 * a run, and showingSettings_ those that would react to settings being shown.
 */
#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/BackgroundRun.h"
#include "app/DestinationDialog.h"
#include "app/JpegQualityDialog.h"
#include "app/PreviewImage.h"
#include "app/ResultPreview.h"
#include "app/RunDialogs.h"
#include "app/SizeDialog.h"
#include "app/TransformDialog.h"
#include "components/DriveSelector.h"
#include "components/FolderLists.h"
#include "components/Glyphs.h"
#include "components/QtPrompts.h"
#include "convert/Presets.h"
#include "convert/SourceLoading.h"
#include "convert/UprightSource.h"
#include "image/Bitmap.h"
#include "platform/Errors.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtMath>

#include <new>

namespace vantile {

namespace {

QString Caption(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

// The order matters. The columns are built before they are laid out, and Connect comes before
// SetDirectory so that the first folder change already reaches the handlers. RestoreState is last
// because it writes to the finished widgets and may move to another folder.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("VANTILE - Version 3.2 - Ardoval Novembre 2003"));
    setWindowIcon(GlyphIcon(Glyph::Application));
    // Kept even when other prompts are set later, since SetPrompts(nullptr) falls back to it.
    ownPrompts_ = std::make_unique<QtPrompts>(this);
    prompts_ = ownPrompts_.get();
    run_ = new BackgroundRun(this);
    result_ = new ResultPreview(this);
    runJobs_ = DefaultJobs(); // as the command line
    setAcceptDrops(true);

    BuildLeftColumn();
    BuildRightArea();
    BuildMenus();
    auto* central = new QWidget;
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(Panel1);
    columns->addWidget(Panel2, 1);
    setCentralWidget(central);
    DriveSupComboBox1->SetPrompts(prompts_);

    // The design's size is the smallest; the window opens larger when the
    // screen has room, so the lists show more rows and the preview more picture.
    setMinimumSize(kMinimumWindowSize);
    QSize opening(960, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The opening size is cut to nine tenths of the free screen, then raised again to the
        // minimum, so the minimum wins on a small screen. With 1920 x 1040 free the limit is 1728
        // x 936 and 960 x 720 stays as it is.
        opening = opening.boundedTo(screen->availableGeometry().size() * 9 / 10)
                      .expandedTo(kMinimumWindowSize);
        resize(opening);
        // Done after the resize, because rect() has to give the new size for the window to be
        // centred.
        move(screen->availableGeometry().center() - rect().center());
    } else {
        resize(opening);
    }

    Connect();
    DirectoryListBox1->SetDirectory(QDir::currentPath());
    FormCreate();
    RestoreState();
}

// A run still going is stopped and waited for before anything else goes.
TForm1::~TForm1() {
    // Left to Qt's parent ownership, both objects would go only in the base class destructor,
    // after members such as ownPrompts_ that a run may still be using.
    delete run_;
    delete result_;
}

void TForm1::Connect() {
    connect(FileListBox1, &TFileListBox::Click, this, [this] { FileListBox1Click(); });
    connect(FileListBox1, &TFileListBox::Change, this, [this] { FileListBox1Change(); });
    connect(DirectoryListBox1, &TDirectoryListBox::Change, this,
            [this] { DirectoryListBox1Change(); });
    connect(BtSelectionner, &QPushButton::clicked, this, [this] { BtSelectionnerClick(); });
    connect(BtDestination, &QPushButton::clicked, this, [this] { BtDestinationClick(); });
    connect(BtExecuter, &QPushButton::clicked, this, [this] { BtExecuterClick(); });
    connect(BtPlan, &QPushButton::clicked, this, [this] { BtPlanClick(); });
    connect(BtArreter, &QPushButton::clicked, this, [this] { BtArreterClick(); });
    connect(run_, &BackgroundRun::FileStarted, this, [this](int started, const QString& name) {
        SetProgress(started);
        LabelSource->setText(name);
    });
    connect(run_, &BackgroundRun::PreviewReady, this,
            [this](const QImage& image, int width, int height) {
                // The size is kept apart from the image because the image may be smaller than the
                // picture it stands for, and FitPreview computes the placement from the size.
                previewImage_ = image;
                previewSize_ = QSize(width, height);
                FitPreview();
            });
    connect(run_, &BackgroundRun::Finished, this, [this] { RunFinished(); });
    connect(result_, &ResultPreview::Ready, this, [this] { ShowResult(); });
    // Ticking drops the old result and asks for a new one before ShowResult runs; unticking
    // cancels the request, and ShowResult then puts the source's picture back.
    connect(CheckResult, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            RefreshResult();
        else
            result_->Cancel();
        ShowResult();
    });
    // Any choice that changes the written file asks for a new result preview;
    // a burst of changes (loading a preset) asks once.
    auto* settingChanged = new QTimer(this);
    // With an interval of 0 the timer fires once control is back in the event loop. Each start
    // before that only restarts it, so RefreshResult runs once, after the last change, and reads
    // the final state of the widgets.
    settingChanged->setSingleShot(true);
    settingChanged->setInterval(0);
    connect(settingChanged, &QTimer::timeout, this, [this] { RefreshResult(); });
    auto changed = [settingChanged] { settingChanged->start(); };
    for (QCheckBox* box :
         {CheckRatio, CheckBox256, CheckBoxBilin, CheckAutoOrient, CheckStripMetadata,
          CheckNoEnlarge, CheckFit, CheckLossless, CheckSharpen})
        connect(box, &QCheckBox::toggled, this, changed);
    connect(ComboFilter, &QComboBox::currentIndexChanged, this, changed);
    // Changing a scale size's value chooses that size.
    for (auto [spin, button] :
         {std::pair{SpinPercent, RadioPercent}, std::pair{SpinLongEdge, RadioLongEdge},
          std::pair{SpinShortEdge, RadioShortEdge}})
        connect(spin, &QSpinBox::valueChanged, this, [this, button, changed] {
            // Showing settings writes all three spin boxes. Without this test, the last one whose
            // value changed would tick its own button over the size choice just shown.
            if (!showingSettings_)
                button->setChecked(true);
            changed();
        });
    // The filter is the interpolation's: it counts only while that is ticked.
    connect(CheckBoxBilin, &QCheckBox::toggled, ComboFilter, &QComboBox::setEnabled);
    for (QButtonGroup* group : {SizeButtons, StandardFormats, OtherFormats})
        connect(group, &QButtonGroup::idToggled, this, changed);
    connect(PageControl1, &QTabWidget::currentChanged, this, changed);
    // A change of button signals twice, once for the button left and once for the one entered.
    // Only the second may act, or the handler would run twice for one choice.
    connect(StandardFormats, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            RadioGroup1Click();
    });
    connect(BtChangeCompression, &QPushButton::clicked, this,
            [this] { BtChangeCompressionClick(); });
    connect(OtherFormats, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            RadioGroup2Click();
    });
    connect(BtChangeCompressionWebp, &QPushButton::clicked, this,
            [this] { BtChangeCompressionWebpClick(); });
    // The lossless box decides whether the quality button counts, so the same handler as for a
    // change of format brings the button up to date.
    connect(CheckLossless, &QCheckBox::toggled, this, [this] { RadioGroup2Click(); });
    // Connected to clicked rather than toggled: ticking the button from code opens no dialog, and
    // clicking it while it is already ticked opens the dialog again to change the size.
    connect(RadioButton8, &QRadioButton::clicked, this, [this] { RadioButton8Click(); });
    connect(BtTransformations, &QPushButton::clicked, this, [this] { BtTransformationsClick(); });
    // A size without a box, or ticking "Tenir dans le cadre", ends the exact box.
    // Settings being shown are settled once all of them are.
    connect(CheckFit, &QCheckBox::toggled, this, [this] {
        if (!showingSettings_)
            SettleBox();
    });
    connect(SizeButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked && !showingSettings_)
            SettleBox();
    });
    connect(Apropos1, &QAction::triggered, this, [this] { Apropos1Click(); });
    connect(Quitter1, &QAction::triggered, this, [this] { Quitter1Click(); });
    connect(SavePresetAction, &QAction::triggered, this, [this] { SavePresetClick(); });
    connect(ResetSettingsAction, &QAction::triggered, this, [this] { ResetSettingsClick(); });
    connect(LoadPresetMenu, &QMenu::aboutToShow, this, [this] { FillLoadPresetMenu(); });
    // Sub-folders can hold files even when none of this folder's is selected.
    connect(CheckSubfolders, &QCheckBox::toggled, this,
            [this] { ShowSelectionCount(FileListBox1->SelectedCount()); });
}

// Each pointer may be null, and the handlers that use these dialogs test for it. The dialogs are
// not deleted here, so they have to outlive their use by the window.
void TForm1::SetDialogs(TForm2* destination, TFicheDimensions* dimensions, TFicheApropos* about) {
    destinationDialog_ = destination;
    dimensionsDialog_ = dimensions;
    aboutBox_ = about;
    if (destinationDialog_) {
        // Passes on the prompts in force now. SetPrompts covers the other order, when the prompts
        // change after the dialogs were given.
        destinationDialog_->SetPrompts(prompts_);
        destinationDialog_->SetFolderCreated([this] { DirectoryListBox1->Update(); });
    }
}

// Null brings the window's own prompts back, so prompts_ can be dereferenced without a test
// elsewhere.
void TForm1::SetPrompts(Prompts* prompts) {
    prompts_ = prompts ? prompts : ownPrompts_.get();
    DriveSupComboBox1->SetPrompts(prompts_);
    if (destinationDialog_)
        destinationDialog_->SetPrompts(prompts_);
}

// Wraps handlers whose work can throw, since Qt does not support exceptions passing through its
// event loop. The message is fetched inside the catch block, while the exception is still the
// current one. After a failure the caller simply goes on, so a result has to be checked by the
// caller.
void TForm1::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        prompts_->ShowError(CurrentErrorMessage());
    }
}

void TForm1::FormCreate() {
    setWindowTitle(Caption(kWindowCaption));
    ProgressBar1->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid palette(mid); background: palette(base); }"
                       "QProgressBar::chunk { background-color: rgb(255, 0, 0); }"));
}

// Describes the clicked file, asks about a large one, then loads the source preview if it is
// wanted. The order lets a refusal or a run stop the work before anything heavy is loaded.
void TForm1::FileListBox1Click() {
    Guarded([this] {
        const QString name = FileListBox1->CurrentName();
        if (!name.isEmpty()) {
            const std::filesystem::path path =
                WithTrailingSeparator(ToPath(FileListBox1->Directory())) / ToPath(name);
            // The description comes first because its size decides the question: 4000 x 3000 is
            // 12,000,000 pixels, above the limit of 8,500,000, and asks; 3000 x 2000 is 6,000,000
            // and does not. An answer other than Yes returns before the labels, the clicked file
            // and the preview are touched.
            const FileDescription description = describer_(path);
            // During a run the file is described only: no question comes in
            // the middle of the run and the preview stays the run's.
            if (!running_ && LargeImageQuestionNeeded(description.width, description.height) &&
                prompts_->Ask(MsgKind::Warning, kLargeImageQuestion,
                              MsgButton::Yes | MsgButton::No) != MsgButton::Yes)
                return;
            LabelDim->setText(DisplayText(description.text));
            LabelDim->setToolTip(LabelDim->text());
            if (running_) {
                // Only the number is written. ShowSelectionCount would also set the progress bar's
                // maximum, which belongs to the run until it ends.
                LabelSelections->setText(QString::number(FileListBox1->SelectedCount()));
                return;
            }
            // Set before RefreshResult, which asks for the result of clickedFile_ and does nothing
            // while that is empty. The old source picture is then dropped, so that a failed load
            // does not leave another file's picture standing.
            clickedFile_ = path;
            RefreshResult();
            HidePreview();
            if (CheckBoxPrev->isChecked()) {
                try {
                    LoadUprightSource(path, picture_, CurrentSettings());
                    PreviewLoaded();
                } catch (const Exception& error) {
                    // The count follows the selection even when the file cannot be
                    // shown; the box names the file.
                    ShowSelectionCount(FileListBox1->SelectedCount());
                    // The new exception travels on to Guarded, which shows it in the error box.
                    throw Exception(path.string() + " : " + error.Message());
                } catch (...) {
                    ShowSelectionCount(FileListBox1->SelectedCount());
                    // Rethrown unchanged, so that Guarded can still tell what kind of exception it
                    // was.
                    throw;
                }
            }
        }
        ShowSelectionCount(FileListBox1->SelectedCount());
    });
}

// The selection count, the progress range and the buttons that follow it.
void TForm1::ShowSelectionCount(int count) {
    LabelSelections->setText(QString::number(count));
    // At least 1, because a QProgressBar whose minimum and maximum are both 0 shows a busy
    // animation instead of an empty bar.
    ProgressBar1->setMaximum(std::max(count, 1));
    // With no file selected, only the sub-folders can give files, so their box decides whether a
    // destination may be chosen and whether conversion stays possible. Selecting files again turns
    // on the destination button only; conversion is turned on by ShowDestination once a
    // destination is chosen.
    if (count == 0) {
        BtSelectionner->setText(Caption(kSelectAllCaption));
        BtDestination->setEnabled(CheckSubfolders->isChecked());
        if (!CheckSubfolders->isChecked())
            SetConvertEnabled(false);
    } else {
        selectAllNext_ = false;
        BtSelectionner->setText(Caption(kClearAllCaption));
        BtDestination->setEnabled(true);
    }
}

void TForm1::FileListBox1Change() {
    BtSelectionner->setEnabled(FileListBox1->count() > 0);
    // A re-read list starts unselected: the count says so at once.
    LabelSelections->setText(QString::number(FileListBox1->SelectedCount()));
}

// One button with two actions: selectAllNext_ tells which one the next press does, and the caption
// is changed with it. toggleUsed_ records that the button has been used, which
// DirectoryListBox1Change tests.
void TForm1::BtSelectionnerClick() {
    toggleUsed_ = true;
    if (selectAllNext_) {
        selectAllNext_ = false;
        FileListBox1->selectAll();
        BtSelectionner->setText(Caption(kClearAllCaption));
        BtDestination->setEnabled(true);
        LabelSelections->setText(QString::number(FileListBox1->count()));
        ProgressBar1->setMaximum(std::max(FileListBox1->count(), 1));
    } else {
        selectAllNext_ = true;
        FileListBox1->clearSelection();
        BtSelectionner->setText(Caption(kSelectAllCaption));
        BtDestination->setEnabled(CheckSubfolders->isChecked());
        LabelSelections->setText(QStringLiteral("0"));
        if (!CheckSubfolders->isChecked())
            SetConvertEnabled(false);
    }
}

void TForm1::DirectoryListBox1Change() {
    // A change of folder acts as a press of the button, but only once the button has been used and
    // if its next press would select all.
    if (selectAllNext_ && toggleUsed_)
        BtSelectionnerClick();
}

void TForm1::BtDestinationClick() {
    // Without a dialog, or when it is cancelled, the earlier destination stays in force.
    if (!destinationDialog_ || runModal_(*destinationDialog_) != QDialog::Accepted)
        return;
    settings_.DestinationFolder = WithTrailingSeparator(ToPath(destinationDialog_->ResultFolder()));
    settings_.DestinationChosen = true;
    ShowDestination();
}

// Brings the Convert and plan buttons and the label in line with settings_. Call it after any
// change of DestinationChosen or DestinationFolder; SetConvertEnabled still holds the buttons off
// during a run.
void TForm1::ShowDestination() {
    SetConvertEnabled(settings_.DestinationChosen);
    LabelDestination->setText(settings_.DestinationChosen ? FromPath(settings_.DestinationFolder)
                                                          : QString());
    LabelDestination->setToolTip(LabelDestination->text());
}

// A second run cannot start while one is going on; the folder cannot change
// under it either, since the run reads the list of the folder it started in.
void TForm1::BtExecuterClick() {
    if (running_)
        return;
    // Stays empty when PrepareBatch gives nothing and also when it throws, in which case Guarded
    // has already shown the error. Both cases end without a run.
    std::optional<BatchStart> start;
    Guarded([this, &start] { start = PrepareBatch(*this); });
    if (start)
        StartRun(std::move(*start));
}

void TForm1::BtPlanClick() {
    if (running_)
        return;
    std::optional<BatchStart> start;
    Guarded([this, &start] { start = PrepareBatch(*this); });
    if (!start)
        return;
    RunPlanDialog dialog(start->plan, this);
    // The batch that was shown is the one that runs. It is not prepared a second time, so the
    // files match the plan the user accepted.
    if (runModal_(dialog) == QDialog::Accepted)
        StartRun(std::move(*start));
}

void TForm1::BtArreterClick() {
    if (running_)
        run_->RequestStop();
}

void TForm1::SetRunning(bool running) {
    // Set first, because SetConvertEnabled reads it. Passing convertEnabled_ back in leaves the
    // remembered wish as it was and only recomputes the buttons, so they return after the run if
    // they were on before it.
    running_ = running;
    SetConvertEnabled(convertEnabled_);
    BtPlan->setEnabled(convertEnabled_ && !running_);
    BtArreter->setEnabled(running_);
    for (QWidget* browsing :
         std::initializer_list<QWidget*>{DriveSupComboBox1, DirectoryListBox1, FilterComboBox1})
        browsing->setEnabled(!running_);
}

// The run goes on threads of its own with the settings of this moment; the
// window stays live and changes made meanwhile are for the next run.
void TForm1::StartRun(BatchStart start) {
    // Kept for RunFinished, since the box can be changed while the run is going and the end has to
    // be judged by the choice the run started with.
    runKeepGoing_ = CheckKeepGoing->isChecked();
    // The settings and the folder are kept for EndOfRun; the plan is not, as it is moved into the
    // run below.
    runStart_.settings = start.settings;
    runStart_.sourceFolder = start.sourceFolder;
    // The result preview is given up before the run starts, and RequestResult refuses new ones
    // until the run ends.
    result_->Cancel();
    SetRunning(true);
    prompts_->SetBusyCursor(true);
    LabelSource->clear();
    LabelSource->show();
    // The plan's size has to be read before Start, which takes the plan by move.
    SetProgressRange(static_cast<int>(start.plan.size()));
    // The longer side of the panel in device pixels, rounded up, so pictures are sharp on scaled
    // screens: a panel of 400 x 300 at a ratio of 1.5 gives 600.
    run_->SetPreviewSide(qCeil(std::max(previewViewport_->width(), previewViewport_->height()) *
                               devicePixelRatioF()));
    RunOptions options;
    options.jobs = runJobs_;
    options.memoryBudget = DefaultMemoryBudget();
    options.keepGoing = runKeepGoing_;
    run_->Start(std::move(start.plan), start.settings, options, *prompts_);
}

void TForm1::RunFinished() {
    const RunReport report = run_->Report();
    // Judged from what StartRun kept, not from the widgets, which may have changed since.
    const RunEnd end = EndOfRun(runStart_, report, runKeepGoing_);
    prompts_->SetBusyCursor(false);
    LabelSource->hide();
    LabelSource->clear();
    if (end.rereadList)
        RereadFileList();
    // Has to come before close() and RefreshResult below: closeEvent would refuse again, and
    // RequestResult would return at once, while running_ is still true.
    SetRunning(false);
    if (!closeRequested_)
        ShowRunEnd(end, report);
    emit RunEnded();
    // This is the second close. The first was put off by closeEvent; now no run is going, so the
    // state is saved and the window goes. No message is shown on this path, as nobody is waiting
    // for one.
    if (closeRequested_) {
        close();
        return;
    }
    // The settings may have changed during the run.
    RefreshResult();
    ShowResult();
}

// The end message or the failing file's box, then the list of what was
// skipped or failed.
void TForm1::ShowRunEnd(const RunEnd& end, const RunReport& report) {
    if (!end.error.empty())
        prompts_->ShowError(end.error);
    else
        prompts_->ShowInformation(end.information);
    if (end.resetProgress)
        SetProgress(0);
    if (end.offerReport) {
        RunReportDialog dialog(report, this);
        runModal_(dialog);
    }
}

void TForm1::SetConvertEnabled(bool enabled) {
    // The wish is remembered even during a run, when both buttons stay off whatever it is;
    // SetRunning applies it again at the end.
    convertEnabled_ = enabled;
    BtExecuter->setEnabled(enabled && !running_);
    BtPlan->setEnabled(enabled && !running_);
}

void TForm1::RadioGroup1Click() {
    // Choosing JPEG opens the quality dialog at once, except while settings are being shown, where
    // the quality is already known and a dialog would interrupt the loading.
    if (StandardFormats->checkedId() == static_cast<int>(OutputFormat::Jpeg)) {
        if (!showingSettings_)
            ShowQualityDialog(settings_.JpegQuality, this, runModal_);
        BtChangeCompression->setEnabled(true);
    } else {
        BtChangeCompression->setEnabled(false);
    }
}

void TForm1::BtChangeCompressionClick() {
    ShowQualityDialog(settings_.JpegQuality, this, runModal_);
    // The quality sits in settings_ and has no widget whose signal would start the timer, so the
    // result is asked for here.
    RefreshResult();
}

// The format ticked on the other page, if it has a quality of its own (WebP,
// AVIF, HEIC...); null otherwise.
const OutputFormatRow* TForm1::OtherFormatWithQuality() const {
    const int id = OtherFormats->checkedId();
    // With no button ticked the id is -1, which is not a format and must not reach the table.
    if (id < 0)
        return nullptr;
    const OutputFormatRow& row = FormatRow(static_cast<OutputFormat>(id));
    return row.defaultQuality > 0 ? &row : nullptr;
}

// The quality button names the format ticked on the other page, and with the
// lossless box only counts while a format that has them is.
void TForm1::RadioGroup2Click() {
    const OutputFormatRow* row = OtherFormatWithQuality();
    if (row != nullptr)
        BtChangeCompressionWebp->setText(QStringLiteral("Changer la compression ") +
                                         QString::fromUtf8(row->caption));
    // The lossless box is only disabled, not unticked, so its choice returns with a format that
    // has it. For a format without lossless its tick is ignored and the quality button stays on.
    CheckLossless->setEnabled(row != nullptr && row->hasLossless);
    BtChangeCompressionWebp->setEnabled(row != nullptr &&
                                        !(row->hasLossless && CheckLossless->isChecked()));
}

void TForm1::BtChangeCompressionWebpClick() {
    const OutputFormatRow* row = OtherFormatWithQuality();
    if (row == nullptr)
        return;
    // The dialog writes through this reference, so the chosen quality goes to the ticked format
    // and the others keep theirs.
    ShowQualityDialog(*QualityOf(settings_, row->format), this, runModal_,
                      QString::fromUtf8(row->caption));
    RefreshResult();
}

void TForm1::RadioButton8Click() {
    if (!dimensionsDialog_)
        return;
    // The dialog opens on the size last accepted, not on one typed then cancelled.
    dimensionsDialog_->SpinEdit1->setValue(RoundHalfEven(settings_.CustomWidth));
    dimensionsDialog_->SpinEdit2->setValue(RoundHalfEven(settings_.CustomHeight));
    // Cancelling leaves the button ticked with the size last accepted.
    if (runModal_(*dimensionsDialog_) != QDialog::Accepted)
        return;
    settings_.CustomWidth = dimensionsDialog_->WidthValue();
    settings_.CustomHeight = dimensionsDialog_->HeightValue();
    ShowCustomSize();
    RefreshResult();
}

void TForm1::BtTransformationsClick() {
    TFicheTransformations dialog(this);
    dialog.SetModalRunner(runModal_);
    dialog.SetPrompts(prompts_);
    dialog.Open(CurrentSettings());
    // The result preview follows the dialog's values while it is open.
    bool tried = false;
    // The dialog's values go into a copy, so settings_ keeps the accepted transformations while
    // the user tries others. The captured locals stay valid because the dialog, and the connection
    // with it, lasts only as long as this call.
    connect(&dialog, &TFicheTransformations::Changed, this, [this, &dialog, &tried] {
        tried = true;
        ConversionSettings trial = CurrentSettings();
        dialog.WriteTo(trial);
        RequestResult(trial);
    });
    if (runModal_(dialog) == QDialog::Accepted) {
        dialog.WriteTo(settings_);
        // The box has to follow settings_, since CurrentSettings reads FitInside from it and would
        // otherwise put the old choice back.
        CheckFit->setChecked(settings_.FitInside); // unticked by a crop or pad
        ShowTransforms();
        tried = true;
    }
    // Also needed after a cancel: the preview may show the last trial and has to return to the
    // accepted settings. If nothing was tried, no new result is computed.
    if (tried)
        RefreshResult();
}

void TForm1::SettleBox() {
    // Remembers whether an exact box was active, brings the widgets' size and fit choices into
    // settings_, then lets SettleExactBox decide on them. The button and label are redrawn only if
    // the box came or went.
    const bool box = settings_.Crop || settings_.Pad;
    CurrentSettings();
    SettleExactBox(settings_);
    if (box != (settings_.Crop || settings_.Pad))
        ShowTransforms();
}

// The button's caption in bold with a mark, its tooltip and the label under the
// formats name the active transformations, so that none is forgotten.
void TForm1::ShowTransforms() {
    const QString summary = TransformSummary(settings_);
    QFont font = BtTransformations->font();
    font.setBold(!summary.isEmpty());
    BtTransformations->setFont(font);
    BtTransformations->setIcon(summary.isEmpty() ? QIcon() : GlyphIcon(Glyph::Ok));
    BtTransformations->setToolTip(
        summary.isEmpty()
            ? QStringLiteral("Cadre exact, rotation, miroir, couleur de fond, résolution et "
                             "filigrane : aucune transformation choisie")
            : QStringLiteral("Transformations actives : ") + summary);
    LabelTransforms->setText(summary.isEmpty() ? QString()
                                               : QStringLiteral("Transformations : ") + summary);
    LabelTransforms->setToolTip(LabelTransforms->text());
}

void TForm1::ShowCustomSize() {
    RadioButton8->setText(
        QStringLiteral("Autre  --> ") + QString::number(RoundHalfEven(settings_.CustomWidth)) +
        QStringLiteral(" x ") + QString::number(RoundHalfEven(settings_.CustomHeight)));
}

void TForm1::SavePresetClick() {
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Enregistrer un préréglage"));
    dialog.setLabelText(QStringLiteral("Nom du préréglage :"));
    if (runModal_(dialog) != QDialog::Accepted)
        return;
    // The name is used as typed; if saving throws, Guarded shows the reason and the window stays
    // as it was.
    Guarded([&] { SavePreset(dialog.textValue().toStdString(), CurrentSettings()); });
}

void TForm1::LoadPresetNamed(const std::string& name) {
    Guarded([&] {
        // The preset is read into a copy, so a preset that fails to load leaves the widgets and
        // settings_ alone.
        ConversionSettings loaded = CurrentSettings();
        LoadPreset(name, loaded);
        ShowSettings(loaded);
    });
}

void TForm1::FillLoadPresetMenu() {
    // Filled again each time the menu is about to show, so presets saved since then appear.
    // Clearing deletes the menu's own old actions and their connections with them.
    LoadPresetMenu->clear();
    const std::vector<std::string> names = PresetNames();
    if (names.empty())
        LoadPresetMenu->addAction(QStringLiteral("(aucun préréglage)"))->setEnabled(false);
    // An ampersand is doubled because Qt takes a single one as a shortcut mark: "A&B" would lose
    // it, "A&&B" shows it. The action keeps the plain name, captured by value since the list is
    // gone when the action is triggered.
    for (const std::string& name : names)
        connect(LoadPresetMenu->addAction(QString::fromStdString(name).replace('&', "&&")),
                &QAction::triggered, this, [this, name] { LoadPresetNamed(name); });
}

void TForm1::ResetSettingsClick() {
    ForgetWindowState();
    // Emptied before ShowSettings, which keeps the destination it finds in settings_; this is how
    // a reset forgets the destination too. ShowDestination then turns conversion off.
    settings_ = ConversionSettings{};
    ShowSettings(settings_);
    // ShowSettings rewrites this caption only for a custom size, so the old numbers are removed
    // here.
    RadioButton8->setText(QStringLiteral("Autre"));
    BtChangeCompression->setEnabled(false);
    ShowDestination();
}

void TForm1::ShowSettings(const ConversionSettings& settings) {
    // The destination belongs to the window, not to the settings shown: it is set aside and put
    // back, so loading a preset leaves it alone. RestoreState puts the saved one in afterwards.
    const std::filesystem::path destination = settings_.DestinationFolder;
    const bool chosen = settings_.DestinationChosen;
    settings_ = settings;
    settings_.DestinationFolder = destination;
    settings_.DestinationChosen = chosen;
    // From here the handlers must not call CurrentSettings, which would copy half-updated widgets
    // into settings_. After a reset, settings is settings_ itself, so the values still to be shown
    // would be overwritten. The flag also keeps the quality dialog closed.
    showingSettings_ = true;
    if (QAbstractButton* size = SizeButtons->button(static_cast<int>(settings.SizeChoice)))
        size->setChecked(true);
    if (settings.SizeChoice == SizeChoice::Custom)
        ShowCustomSize();
    SpinPercent->setValue(settings.SizePercent);
    SpinLongEdge->setValue(settings.LongEdge);
    SpinShortEdge->setValue(settings.ShortEdge);
    CheckRatio->setChecked(settings.KeepProportions);
    CheckBox256->setChecked(settings.Reduce256);
    CheckBoxBilin->setChecked(settings.Bilinear);
    // Found by the filter value stored with each entry, so the order of the list does not matter.
    ComboFilter->setCurrentIndex(ComboFilter->findData(static_cast<int>(settings.Filter)));
    ComboFilter->setEnabled(settings.Bilinear);
    CheckSharpen->setChecked(settings.Sharpen);
    CheckAutoOrient->setChecked(settings.AutoOrient);
    CheckStripMetadata->setChecked(settings.StripMetadata);
    CheckNoEnlarge->setChecked(settings.NoEnlarge);
    CheckFit->setChecked(settings.FitInside);
    CheckShrinkOnLoad->setChecked(settings.ShrinkOnLoad);
    CheckSubfolders->setChecked(settings.IncludeSubfolders);
    EditNamePattern->setText(QString::fromStdString(settings.NamePattern));
    CheckLossless->setChecked(settings.WebpLossless);
    const int format = static_cast<int>(settings.OutputFormat);
    // The page is brought to the front along with the button, because CurrentSettings takes the
    // format from the page in front and the other page may keep a ticked button of its own.
    if (QAbstractButton* standard = StandardFormats->button(format)) {
        standard->setChecked(true);
        PageControl1->setCurrentWidget(PageStandard);
    } else if (QAbstractButton* other = OtherFormats->button(format)) {
        other->setChecked(true);
        PageControl1->setCurrentWidget(PageAutre);
    }
    // Set directly because a button that was already ticked sends no signal, and its handler would
    // then not run. RadioGroup2Click is called below for the same reason.
    BtChangeCompression->setEnabled(StandardFormats->checkedId() ==
                                    static_cast<int>(OutputFormat::Jpeg));
    RadioGroup2Click();
    // The box is settled once, with all widgets in place. ShowTransforms still has to follow, as
    // SettleBox redraws only when the box came or went and the other transformations may have
    // changed too.
    SettleBox();
    ShowTransforms();
    showingSettings_ = false;
}

void TForm1::SaveState() {
    WindowState state;
    // Gathers the widgets first, so choices made since the last run or preview are saved as well.
    state.settings = CurrentSettings();
    state.sourceFolder = ToPath(DirectoryListBox1->Directory());
    try {
        SaveWindowState(state);
    } catch (const Exception&) {
        // Closing never fails: the next start is then a first start.
    }
}

void TForm1::RestoreState() {
    const std::optional<WindowState> state = LoadWindowState();
    if (!state)
        return;
    // With an error code, is_directory answers false instead of throwing when the folder cannot be
    // reached; the window then stays in the folder it opened in.
    std::error_code error;
    if (!state->sourceFolder.empty() && std::filesystem::is_directory(state->sourceFolder, error))
        DirectoryListBox1->SetDirectory(FromPath(state->sourceFolder));
    ShowSettings(state->settings);
    // Comes after ShowSettings, which keeps the window's own destination. A saved destination
    // counts only if its folder still exists; otherwise both fields are cleared and conversion
    // waits for a new choice.
    settings_.DestinationChosen =
        state->settings.DestinationChosen &&
        std::filesystem::is_directory(state->settings.DestinationFolder, error);
    settings_.DestinationFolder =
        settings_.DestinationChosen ? state->settings.DestinationFolder : std::filesystem::path();
    ShowDestination();
}

void TForm1::Apropos1Click() {
    if (aboutBox_)
        runModal_(*aboutBox_);
}

void TForm1::Quitter1Click() {
    close();
}

// Closing during a run stops it: the files being converted finish, no other
// starts, then the window closes.
void TForm1::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The close is only put off: RunFinished sees this flag and calls close() again once the
        // run has ended.
        closeRequested_ = true;
        run_->RequestStop();
        event->ignore();
        return;
    }
    SaveState();
    QMainWindow::closeEvent(event);
}

// Copies the widgets into settings_ and returns a reference to it, not a snapshot: a later call
// changes what the reference shows, so copy it to keep the values. Fields without a widget, such
// as the qualities and the transformations, are left as they are.
const ConversionSettings& TForm1::CurrentSettings() {
    settings_.SizeChoice = static_cast<SizeChoice>(SizeButtons->checkedId());
    settings_.SizePercent = SpinPercent->value();
    settings_.LongEdge = SpinLongEdge->value();
    settings_.ShortEdge = SpinShortEdge->value();
    settings_.KeepProportions = CheckRatio->isChecked();
    settings_.Reduce256 = CheckBox256->isChecked();
    settings_.AutoOrient = CheckAutoOrient->isChecked();
    settings_.StripMetadata = CheckStripMetadata->isChecked();
    settings_.Bilinear = CheckBoxBilin->isChecked();
    settings_.Filter = static_cast<ResizeFilter>(ComboFilter->currentData().toInt());
    settings_.Sharpen = CheckSharpen->isChecked();
    settings_.NoEnlarge = CheckNoEnlarge->isChecked();
    settings_.FitInside = CheckFit->isChecked();
    settings_.ShrinkOnLoad = CheckShrinkOnLoad->isChecked();
    settings_.IncludeSubfolders = CheckSubfolders->isChecked();
    settings_.NamePattern = EditNamePattern->text().toStdString();
    settings_.WebpLossless = CheckLossless->isChecked();
    // Each page can have a ticked format of its own; the page in front decides which one is used.
    const QButtonGroup* formats =
        PageControl1->currentWidget() == PageStandard ? StandardFormats : OtherFormats;
    settings_.OutputFormat = static_cast<OutputFormat>(formats->checkedId());
    return settings_;
}

bool TForm1::AutoOrientChecked() const {
    return CheckAutoOrient->isChecked();
}

bool TForm1::BilinearChecked() {
    return CheckBoxBilin->isChecked();
}

// Read again for every file; the interpolation choice stays as the run began.
ConversionSettings& TForm1::Settings() {
    CurrentSettings();
    return settings_;
}

int TForm1::EntryCount() {
    return FileListBox1->count();
}

std::string TForm1::EntryName(int index) {
    // Uses the encoding Qt gives file names on this system, so that the bytes name the file on
    // disk. SetSourceLabel decodes with the matching call.
    return QFile::encodeName(FileListBox1->EntryName(index)).toStdString();
}

bool TForm1::EntrySelected(int index) {
    return FileListBox1->EntrySelected(index);
}

std::filesystem::path TForm1::SourceFolder() {
    return ToPath(FileListBox1->Directory());
}

std::string TForm1::FileMask() {
    const QString mask = FileListBox1->Mask();
    // An empty mask means no restriction, which is passed on as "*".
    return mask.isEmpty() ? std::string("*") : mask.toStdString();
}

void TForm1::RereadFileList() {
    FileListBox1->Update();
}

void TForm1::SetProgressRange(int files) {
    ProgressBar1->setMaximum(std::max(files, 1));
}

void TForm1::SetProgress(int position) {
    // Clamped because QProgressBar ignores a value beyond its maximum: with a maximum of 5,
    // position 6 shows a full bar instead of leaving the old value.
    ProgressBar1->setValue(std::min(position, ProgressBar1->maximum()));
}

void TForm1::ShowSourceLabel(bool visible) {
    LabelSource->setVisible(visible);
}

void TForm1::SetSourceLabel(const std::string& caption) {
    LabelSource->setText(QFile::decodeName(QByteArray::fromStdString(caption)));
}

void TForm1::PreviewLoaded() {
    // Gives null when there is no graphic or it is not a TBitmap; the image and size are then
    // empty and FitPreview hides the picture.
    const auto* bitmap = dynamic_cast<const TBitmap*>(picture_.Graphic());
    previewImage_ = bitmap ? PreviewImageOf(*bitmap, kPreviewMaxSide) : QImage();
    previewSize_ = bitmap ? QSize(bitmap->Width(), bitmap->Height()) : QSize();
    FitPreview();
}

void TForm1::HidePreview() {
    // The size may stay behind, since FitPreview hides the picture as soon as the image is null.
    // The result's image is not touched.
    previewImage_ = QImage();
    Image1->hide();
}

// Shrinks the picture (never enlarges it) so that it fits the panel on both
// sides, and centres it there. With the result preview on (and no run going),
// the picture is the file as it will be written.
void TForm1::FitPreview() {
    const bool result = CheckResult->isChecked() && !running_;
    const QImage& image = result ? resultImage_ : previewImage_;
    const QSize size = result ? resultSize_ : previewSize_;
    if (image.isNull() || size.isEmpty()) {
        Image1->hide();
        return;
    }
    // Qualified because this method has the same name and would hide the free function that
    // computes the placement.
    const PreviewPlacement place = vantile::FitPreview(
        size.width(), size.height(), previewViewport_->width(), previewViewport_->height());
    const qreal ratio = devicePixelRatioF();
    // The placement is in logical pixels, the image in device pixels: 300 x 200 at a ratio of 1.5
    // is scaled to 450 x 300, and setting the ratio makes it cover 300 x 200 again. The minimum of
    // 1 keeps a very long, thin picture from being scaled to nothing.
    QImage shown = image.scaled(std::max(1, qRound(place.width * ratio)),
                                std::max(1, qRound(place.height * ratio)), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    Image1->setPixmap(QPixmap::fromImage(shown));
    Image1->setGeometry(place.left, place.top, place.width, place.height);
    Image1->show();
}

void TForm1::RefreshResult() {
    RequestResult(CurrentSettings());
}

void TForm1::RequestResult(const ConversionSettings& settings) {
    if (!CheckResult->isChecked() || running_ || clickedFile_.empty())
        return;
    // Dropped before the request, so that a result of earlier settings cannot be drawn as the new
    // one while the work goes on.
    resultImage_ = QImage();
    resultSize_ = QSize();
    LabelResult->setText(QStringLiteral("Calcul du résultat…"));
    result_->Request(clickedFile_, settings);
}

// The sample's picture in the panel and its size in pixels and bytes beside
// the toggle; the source's picture again once the toggle is off.
void TForm1::ShowResult() {
    if (!CheckResult->isChecked()) {
        LabelResult->clear();
        FitPreview();
        return;
    }
    if (running_ || clickedFile_.empty()) {
        // During a run the preview is the run's.
        LabelResult->setText(running_ ? QString() : QStringLiteral("Cliquez sur un fichier"));
        FitPreview();
        return;
    }
    const ResultSample& sample = result_->Latest();
    // A sample of another file, or one already overtaken by a newer request, is not shown; the
    // label keeps its waiting text until the next Ready signal.
    if (sample.source != clickedFile_ || result_->Busy()) {
        FitPreview();
        return;
    }
    if (!sample.error.isEmpty()) {
        resultImage_ = QImage();
        resultSize_ = QSize();
        LabelResult->setText(QStringLiteral("Résultat impossible : ") + sample.error);
    } else {
        resultImage_ = sample.image;
        resultSize_ = QSize(sample.width, sample.height);
        // A fixed locale groups the digits of the byte count the French way, like the rest of the
        // text, whatever the system's language.
        const QLocale french(QLocale::French, QLocale::France);
        LabelResult->setText(QStringLiteral("Résultat : %1 x %2, %3 octets")
                                 .arg(sample.width)
                                 .arg(sample.height)
                                 .arg(french.toString(static_cast<qlonglong>(sample.bytes))));
    }
    LabelResult->setToolTip(LabelResult->text());
    FitPreview();
    // Sent for a finished sample, failed ones included, but not on the early returns above.
    emit ResultShown();
}

const ResultSample& TForm1::LatestResult() const {
    return result_->Latest();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // Only the first item counts, here and in dropEvent. Without acceptance Qt shows that the drop
    // is refused.
    if (!running_ && data->hasUrls() && !data->urls().isEmpty() &&
        data->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (running_ || !event->mimeData()->hasUrls() || event->mimeData()->urls().isEmpty())
        return;
    // An address that is not a local file gives an empty path, for which OpenDropped does nothing.
    OpenDropped(event->mimeData()->urls().first().toLocalFile());
    event->acceptProposedAction();
}

void TForm1::OpenDropped(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        DirectoryListBox1->SetDirectory(info.absoluteFilePath());
        return;
    }
    if (!info.exists())
        return;
    // The folder has to be opened before the search, because the name is looked up among the
    // entries now in the list, and the list's filter may leave it out.
    DirectoryListBox1->SetDirectory(info.absolutePath());
    const QList<QListWidgetItem*> found =
        FileListBox1->findItems(info.fileName(), Qt::MatchExactly);
    if (found.isEmpty())
        return; // not an image of the chosen kind: the folder is open all the same
    // Clears first so that the dropped file is the only one selected. The handler is then called
    // directly, so a drop goes through the same question, description and preview as a click.
    FileListBox1->clearSelection();
    FileListBox1->setCurrentItem(found.first());
    found.first()->setSelected(true);
    FileListBox1Click();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == previewViewport_ && event->type() == QEvent::Resize)
        FitPreview();
    // The scroll bar takes height from the parameters area, so the height is fitted again when it
    // comes or goes.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
        watched == ParametersArea->horizontalScrollBar())
        FitParametersHeight();
    // Passed on so that the watched widgets still handle the event themselves.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace vantile
