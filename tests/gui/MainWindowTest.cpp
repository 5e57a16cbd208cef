// The main window driven through its widgets: selection, destination, the
// format and size choices, the large-image question, the preview and whole runs.
#include "app/MainWindow.h"
#include "GuiTestSupport.h"
#include "app/Application.h"
#include "app/DestinationDialog.h"
#include "app/JpegQualityDialog.h"
#include "app/PreviewImage.h"
#include "app/ResultPreview.h"
#include "app/RunDialogs.h"
#include "app/SizeDialog.h"
#include "app/TransformDialog.h"
#include "cli/CliRun.h"
#include "components/FolderLists.h"
#include "convert/Conversion.h"
#include "convert/Presets.h"
#include "convert/SourceLoading.h"
#include "platform/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace vantile {
namespace {

namespace fs = std::filesystem;
using test::Q;
using test::TempDir;

// Runs the whole application window against temporary folders and checks its widgets, its settings
// and the files it writes. Clicks go to the real widgets, while RunDialog answers each dialog from
// the fixture's fields and ScriptedPrompts answers the message boxes, so those must be set before
// the click that needs them. Runs end by a signal: RunToEnd waits for it, and the tests about
// stopping, closing and staying responsive start the run themselves. Several tests rebuild the
// window to imitate a restart, after which the raw form pointer has to be taken again.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts as on the first start, without presets.
        ForgetWindowState();
        // Presets live on disk and would survive from one test to the next, unlike the window.
        fs::remove_all(PresetFolder());
        forms = CreateForms();
        // A plain pointer into forms, which keeps ownership.
        form = forms.Form1.get();
        form->SetPrompts(&prompts);
        // Dialogs come to RunDialog instead of opening a modal loop that would wait for a person.
        form->SetModalRunner([this](QDialog& dialog) { return RunDialog(dialog); });
        form->show();
        // Simulated clicks and grabbed pixels rely on a window that is laid out and exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }

    // Stands for the user in front of each dialog.
    int RunDialog(QDialog& dialog) {
        // The title is recorded before anything else, so a dialog that ends up refused is counted
        // too.
        shownDialogs.push_back(dialog.windowTitle());
        if (auto* plan = qobject_cast<RunPlanDialog*>(&dialog)) {
            planText = plan->Text();
            return goAhead ? QDialog::Accepted : QDialog::Rejected;
        }
        if (auto* report = qobject_cast<RunReportDialog*>(&dialog)) {
            // The report only has something to show, so its text is kept for the test and the
            // value returned carries no decision.
            reportText = report->Text();
            return QDialog::Rejected;
        }
        if (auto* destinationDialog = qobject_cast<TForm2*>(&dialog)) {
            if (!destination)
                return QDialog::Rejected;
            // The dialog is really moved to the folder, so the window reads the destination from
            // it as after a user's choice.
            destinationDialog->DirectoryListBox1->SetDirectory(Q(*destination));
            return QDialog::Accepted;
        }
        if (auto* input = qobject_cast<QInputDialog*>(&dialog)) {
            input->setTextValue(presetName);
            return QDialog::Accepted;
        }
        if (auto* quality = qobject_cast<TFicheCompression*>(&dialog)) {
            quality->TrackBar1->setValue(qualityStep);
            return QDialog::Accepted;
        }
        if (auto* dimensions = qobject_cast<TFicheDimensions*>(&dialog)) {
            if (!customSize)
                return QDialog::Rejected;
            dimensions->SpinEdit1->setValue(customSize->first);
            dimensions->SpinEdit2->setValue(customSize->second);
            return QDialog::Accepted;
        }
        if (auto* transforms = qobject_cast<TFicheTransformations*>(&dialog))
            return transform ? transform(*transforms) : QDialog::Rejected;
        // A dialog no branch knows is refused, so an unexpected one cannot change settings
        // unnoticed.
        return QDialog::Rejected;
    }

    void OpenFolder(const fs::path& folder) { form->DirectoryListBox1->SetDirectory(Q(folder)); }
    // The folder stays in the field afterwards, so later clicks on the destination button confirm
    // it again until the field is reset.
    void ChooseDestination(const fs::path& folder) {
        destination = folder;
        form->BtDestination->click();
    }
    QString Selections() const { return form->LabelSelections->text(); }

    // Clicks a run button and waits for the run it starts, if any, to end.
    void RunToEnd(QPushButton* button = nullptr) {
        // The spy must exist before the click, or an early end signal would be missed and the wait
        // would run to its limit.
        QSignalSpy ended(form, &TForm1::RunEnded);
        (button ? button : form->BtExecuter)->click();
        // A refused run never starts and sends no end signal, so waiting is right only while a run
        // is under way. The limit is 120 seconds.
        if (form->Running()) {
            ASSERT_TRUE(ended.wait(120000));
        }
    }

    TempDir source{"vantile-source"};
    TempDir target{"vantile-target"};
    ScriptedPrompts prompts;
    // Owns the windows. A test that assigns new forms destroys the old window, so form must be set
    // again right after.
    VantileForms forms;
    TForm1* form = nullptr;
    std::vector<QString> shownDialogs;
    // Empty means the destination dialog is cancelled.
    std::optional<fs::path> destination;
    // The slider step given to any quality dialog, not the quality itself: step 4 gives 70.
    int qualityStep = 1;
    // Empty means the size dialog is closed without OK.
    std::optional<std::pair<int, int>> customSize;
    QString presetName;
    // The user's choices in the transformations dialog, and their answer.
    std::function<int(TFicheTransformations&)> transform;
    bool goAhead = true; // the answer to the run plan
    QString planText, reportText;
};

TEST_F(MainWindow, StartsWithTheCaptionAndDefaultsOfTheDesign) {
    EXPECT_EQ(form->windowTitle(), "VANTILE Ver 3.1 Novembre 2003  Ardoval");
    EXPECT_FALSE(form->BtExecuter->isEnabled());
    EXPECT_FALSE(form->BtChangeCompression->isEnabled());
    EXPECT_TRUE(form->BtDestination->isEnabled());
    EXPECT_FALSE(form->CheckBoxPrev->isChecked());
    EXPECT_TRUE(form->LabelSource->isHidden());
    EXPECT_EQ(form->PageControl1->currentWidget(), form->PageStandard);

    const ConversionSettings& settings = form->CurrentSettings();
    // The expected values come from default-constructed settings, so changing a default needs no
    // change here.
    const ConversionSettings defaults;
    EXPECT_EQ(settings.OutputFormat, defaults.OutputFormat);
    EXPECT_EQ(settings.SizeChoice, defaults.SizeChoice);
    EXPECT_EQ(settings.KeepProportions, defaults.KeepProportions);
    EXPECT_EQ(settings.Reduce256, defaults.Reduce256);
    EXPECT_EQ(form->BilinearChecked(), defaults.Bilinear);
    EXPECT_EQ(settings.JpegQuality, 100);
    EXPECT_FALSE(settings.DestinationChosen);

    // The bar is painted red.
    form->ProgressBar1->setValue(form->ProgressBar1->maximum());
    const QImage bar = form->ProgressBar1->grab().toImage();
    EXPECT_EQ(bar.pixelColor(bar.width() / 2, bar.height() / 2), QColor(255, 0, 0));
    // Put back to zero after the colour check.
    form->ProgressBar1->setValue(0);
}

TEST_F(MainWindow, ClickingFilesCountsTheSelectionAndEnablesTheDestination) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        test::WriteBmp(source / name, 4, 3);
    OpenFolder(source.Path());
    ASSERT_EQ(form->FileListBox1->count(), 3);
    EXPECT_TRUE(form->BtSelectionner->isEnabled());

    test::ClickEntry(form->FileListBox1, 0);
    EXPECT_EQ(Selections(), "1");
    EXPECT_EQ(form->BtSelectionner->text(), "Tout désélectionner");
    EXPECT_TRUE(form->BtDestination->isEnabled());
    // With Control held, the click adds to the selection instead of replacing it.
    test::ClickEntry(form->FileListBox1, 2, Qt::ControlModifier);
    EXPECT_EQ(Selections(), "2");
    // The bar counts files, so its maximum follows the selection.
    EXPECT_EQ(form->ProgressBar1->maximum(), 2);

    // Clicking selected entries with Control takes them out again, bringing the count from 2 to 0
    // without changing folder.
    test::ClickEntry(form->FileListBox1, 0, Qt::ControlModifier);
    test::ClickEntry(form->FileListBox1, 2, Qt::ControlModifier);
    EXPECT_EQ(Selections(), "0");
    EXPECT_EQ(form->BtSelectionner->text(), "Tout sélectionner");
    // The destination button is enabled at the first start, but once a selection has been emptied
    // it waits for files.
    EXPECT_FALSE(form->BtDestination->isEnabled());

    OpenFolder(target.Path()); // an empty folder
    EXPECT_FALSE(form->BtSelectionner->isEnabled());
}

TEST_F(MainWindow, AfterSelectAllAndClearAllTheNextFolderComesFullySelected) {
    fs::create_directories(source / "un" / "deux");
    for (const char* name : {"un/a.bmp", "un/b.bmp", "un/c.bmp", "un/deux/d.bmp", "un/deux/e.bmp"})
        test::WriteBmp(source / name, 4, 3);

    // Before the button is ever used, a new folder starts unselected.
    OpenFolder(source / "un" / "deux");
    // This is the state before the select-all button has been used; the same folder is opened
    // again at the end and then comes fully selected.
    EXPECT_EQ(form->FileListBox1->SelectedCount(), 0);
    OpenFolder(source / "un");

    form->BtSelectionner->click();
    EXPECT_EQ(form->FileListBox1->SelectedCount(), 3);
    EXPECT_EQ(Selections(), "3");
    EXPECT_EQ(form->ProgressBar1->maximum(), 3);
    EXPECT_EQ(form->BtSelectionner->text(), "Tout désélectionner");
    EXPECT_TRUE(form->BtDestination->isEnabled());

    // Clearing everything does not undo the habit set by the first click: it applies to the next
    // folder opened.
    form->BtSelectionner->click();
    EXPECT_EQ(form->FileListBox1->SelectedCount(), 0);
    EXPECT_EQ(Selections(), "0");
    EXPECT_EQ(form->BtSelectionner->text(), "Tout sélectionner");
    EXPECT_FALSE(form->BtDestination->isEnabled());

    // The folder is opened by a click in the tree this time, as a user would do it.
    test::ClickItem(form->DirectoryListBox1, test::FindFolderItem(form->DirectoryListBox1, "deux"));
    EXPECT_EQ(form->FileListBox1->Directory(), Q(source / "un" / "deux"));
    // Both files are selected without another click, and the counter and buttons have followed.
    EXPECT_EQ(form->FileListBox1->SelectedCount(), 2);
    EXPECT_EQ(Selections(), "2");
    EXPECT_TRUE(form->BtDestination->isEnabled());
}

TEST_F(MainWindow, TheRunButtonWaitsForAConfirmedDestination) {
    test::WriteBmp(source / "a.bmp", 4, 3);
    OpenFolder(source.Path());
    form->BtSelectionner->click();
    EXPECT_FALSE(form->BtExecuter->isEnabled());

    ChooseDestination(target.Path());
    EXPECT_TRUE(form->BtExecuter->isEnabled());
    EXPECT_EQ(form->LabelDestination->text(), Q(target.Folder()));
    EXPECT_EQ(form->Settings().DestinationFolder, target.Folder());

    // Emptying the selection withdraws the confirmation of the destination as well, which is why
    // selecting the files again is not enough.
    form->BtSelectionner->click(); // clear all
    EXPECT_FALSE(form->BtExecuter->isEnabled());
    form->BtSelectionner->click(); // select all again: still no run
    EXPECT_FALSE(form->BtExecuter->isEnabled());

    destination.reset(); // the dialog is cancelled
    form->BtDestination->click();
    EXPECT_FALSE(form->BtExecuter->isEnabled());
    // The label keeps showing the earlier folder after a cancelled dialog, although the run button
    // stays disabled. The text alone does not mean that a run is possible.
    EXPECT_EQ(form->LabelDestination->text(), Q(target.Folder()));

    // Confirming any folder, here even the source folder itself, enables the run again.
    ChooseDestination(source.Path());
    EXPECT_TRUE(form->BtExecuter->isEnabled());
}

TEST_F(MainWindow, ChoosingJpegAsksTheQualityAtOnceAndThePagesDecideTheFormat) {
    qualityStep = 4;
    form->StandardFormats->button(int(OutputFormat::Jpeg))->click();
    // One dialog has been shown, opened by the click on the format itself.
    EXPECT_EQ(shownDialogs, std::vector<QString>{"Facteur de compression JPEG"});
    EXPECT_EQ(form->Settings().JpegQuality, 70);
    EXPECT_TRUE(form->BtChangeCompression->isEnabled());

    // Each page has its own group of format buttons, so JPEG stays checked on the standard page
    // while another format is chosen here.
    form->PageControl1->setCurrentWidget(form->PageAutre);
    form->OtherFormats->button(int(OutputFormat::Tga))->click();
    form->OtherFormats->button(int(OutputFormat::Pcx))->click();
    // The compression button follows the JPEG button's state and not the visible page.
    EXPECT_TRUE(form->BtChangeCompression->isEnabled());
    EXPECT_EQ(shownDialogs.size(), 1u);
    EXPECT_EQ(form->CurrentSettings().OutputFormat, OutputFormat::Pcx);
    // Going back to the page is enough to make JPEG the format again; no button is clicked and no
    // quality is asked.
    form->PageControl1->setCurrentWidget(form->PageStandard);
    EXPECT_EQ(form->CurrentSettings().OutputFormat, OutputFormat::Jpeg);

    qualityStep = 10;
    form->BtChangeCompression->click();
    EXPECT_EQ(form->Settings().JpegQuality, 10);

    form->StandardFormats->button(int(OutputFormat::Gif))->click();
    EXPECT_FALSE(form->BtChangeCompression->isEnabled());
    // Two dialogs in all: the first choice of JPEG and the explicit change. GIF has no quality to
    // ask for.
    EXPECT_EQ(shownDialogs.size(), 2u);
}

TEST_F(MainWindow, WebpHasItsOwnQualityAndALosslessBox) {
    form->PageControl1->setCurrentWidget(form->PageAutre);
    EXPECT_EQ(form->OtherFormats->button(int(OutputFormat::Png))->text(), "PNG");
    EXPECT_EQ(form->BtChangeCompressionWebp->text(), "Changer la compression WebP");
    EXPECT_EQ(form->CheckLossless->text(), "Sans perte");
    EXPECT_FALSE(form->BtChangeCompressionWebp->isEnabled());
    EXPECT_FALSE(form->CheckLossless->isEnabled());

    form->OtherFormats->button(int(OutputFormat::Webp))->click();
    EXPECT_TRUE(shownDialogs.empty()) << "choosing WebP asks nothing";
    EXPECT_TRUE(form->BtChangeCompressionWebp->isEnabled());
    qualityStep = 6;
    // Step 6 stands for 50. Only the WebP value may move, which the unchanged JPEG quality of 100
    // confirms.
    form->BtChangeCompressionWebp->click();
    EXPECT_EQ(shownDialogs, std::vector<QString>{"Facteur de compression WebP"});
    EXPECT_EQ(form->Settings().WebpQuality, 50);
    EXPECT_EQ(form->Settings().JpegQuality, 100) << "the JPEG quality is its own";

    form->CheckLossless->click();
    // Lossless output has no quality to set, so the button is disabled while the box is ticked.
    EXPECT_FALSE(form->BtChangeCompressionWebp->isEnabled());
    EXPECT_EQ(form->CurrentSettings().OutputFormat, OutputFormat::Webp);
    EXPECT_TRUE(form->CurrentSettings().WebpLossless);

    form->OtherFormats->button(int(OutputFormat::Png))->click();
    // PNG uses neither the lossless box nor the quality button, so both are disabled even though
    // the box was ticked for WebP.
    EXPECT_FALSE(form->CheckLossless->isEnabled());
    EXPECT_FALSE(form->BtChangeCompressionWebp->isEnabled());
}

// Each newer format has its own quality, chosen in a dialog named for it; the
// lossless box serves them all.
TEST_F(MainWindow, TheNewerFormatsEachHaveTheirQuality) {
    form->PageControl1->setCurrentWidget(form->PageAutre);
    const struct {
        OutputFormat format;
        const char* caption;
        // A pointer to the settings member that holds this format's quality, so one loop can check
        // a different field for each format.
        int ConversionSettings::*quality;
    } cases[] = {
        {OutputFormat::Avif, "AVIF", &ConversionSettings::AvifQuality},
        {OutputFormat::Heic, "HEIC", &ConversionSettings::HeicQuality},
        {OutputFormat::Jxl, "JPEG XL", &ConversionSettings::JxlQuality},
    };
    // Raised before each use, so the formats get steps 3, 4 and 5, that is 80, 70 and 60.
    // Different values would reveal a quality stored under the wrong format.
    int step = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Cleared so that the list below holds just the dialog opened for this format.
        shownDialogs.clear();
        form->OtherFormats->button(int(c.format))->click();
        EXPECT_EQ(form->OtherFormats->button(int(c.format))->text(), c.caption);
        EXPECT_EQ(form->BtChangeCompressionWebp->text(),
                  QString("Changer la compression ") + c.caption);
        EXPECT_TRUE(form->BtChangeCompressionWebp->isEnabled());
        EXPECT_TRUE(form->CheckLossless->isEnabled());
        qualityStep = ++step;
        form->BtChangeCompressionWebp->click();
        EXPECT_EQ(shownDialogs,
                  std::vector<QString>{QString("Facteur de compression ") + c.caption});
        EXPECT_EQ(form->Settings().*c.quality, (11 - step) * 10);
        EXPECT_EQ(form->CurrentSettings().OutputFormat, c.format);
    }
    // WebP was not touched in the loop and still has its default.
    EXPECT_EQ(form->Settings().WebpQuality, 90) << "each format keeps its own";
}

TEST_F(MainWindow, TheCustomSizeComesFromTheDimensionsDialog) {
    // Nine million pixels, above the size dialog's warning level, and still accepted as a custom
    // size.
    customSize = {3000, 3000};
    form->RadioButton8->click();
    EXPECT_EQ(form->RadioButton8->text(), "Autre  --> 3000 x 3000");
    EXPECT_EQ(form->CurrentSettings().SizeChoice, SizeChoice::Custom);
    EXPECT_EQ(form->Settings().CustomWidth, 3000.0);
    EXPECT_EQ(form->Settings().CustomHeight, 3000.0);

    customSize.reset(); // closed without OK: the previous size stays
    // Clicking the checked button opens the dialog again; closing it without OK must leave both
    // the button and its caption as they were.
    form->RadioButton8->click();
    EXPECT_EQ(form->RadioButton8->text(), "Autre  --> 3000 x 3000");
    EXPECT_TRUE(form->RadioButton8->isChecked());
    EXPECT_EQ(shownDialogs.size(), 2u);
}

TEST_F(MainWindow, AsksBeforeDescribingAnImageOfMoreThanEightAndAHalfMillionPixels) {
    for (const char* name : {"a.bmp", "b.bmp"})
        test::WriteBmp(source / name, 4, 3);
    OpenFolder(source.Path());
    int width = 100, height = 50;
    // The describer reads width and height by reference, so each case can claim any size without
    // creating a huge file.
    form->SetDescriber([&](const fs::path& path) {
        return FileDescription{path.filename().string() + "\n\rligne deux", width, height};
    });
    test::ClickEntry(form->FileListBox1, 0);
    // The description arrives with "\n\r" between its lines and is shown with a plain "\n".
    EXPECT_EQ(form->LabelDim->text(), "a.bmp\nligne deux");

    // The size claimed for b.bmp, the user's reply, whether the question is expected, and whether
    // the file ends up described.
    struct Case {
        int width, height;
        MsgButton answer;
        bool asked;
        bool described;
    };
    // The question starts strictly above 8,500,000 pixels: 3400 x 2500 is exactly that and asks
    // nothing, while 4000 x 3000 is 12,000,000 and asks. In 32 bits, 65536 x 65536 would wrap to 0
    // and slip under the limit.
    const Case cases[] = {
        {4000, 3000, MsgButton::No, true, false},
        {3400, 2500, MsgButton::None, false, true}, // exactly 8,500,000
        {4000, 3000, MsgButton::Yes, true, true},
        {65536, 65536, MsgButton::No, true, false}, // 2^32 pixels: no wrapping to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // A plain click on the first file, still claimed to be 100 x 50, brings the selection back
        // to one file and the label back to a known text.
        test::ClickEntry(form->FileListBox1, 0);
        EXPECT_EQ(form->LabelDim->text(), "a.bmp\nligne deux");
        const QString countBefore = Selections();
        width = c.width;
        height = c.height;
        prompts.questions.clear();
        prompts.AddAnswer(c.answer);
        test::ClickEntry(form->FileListBox1, 1, Qt::ControlModifier);
        ASSERT_EQ(prompts.questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(prompts.questions[0].kind, MsgKind::Warning);
            EXPECT_EQ(prompts.questions[0].text, kLargeImageQuestion);
            EXPECT_EQ(prompts.questions[0].buttons, MsgButton::Yes | MsgButton::No);
        } else {
            // The answer added for this case was not used; a fresh object drops it so that the
            // next question does not receive it. The window's pointer stays valid, since the
            // object is assigned in place.
            prompts = ScriptedPrompts();
        }
        EXPECT_EQ(form->LabelDim->text(), c.described ? "b.bmp\nligne deux" : "a.bmp\nligne deux");
        // Refusing also takes the file out of the selection, so the count is the one from before
        // the click.
        EXPECT_EQ(Selections(), c.described ? "2" : countBefore);
        // Back to a small image, so the first click of the next round raises no question.
        width = 100;
        height = 50;
    }
}

TEST_F(MainWindow, ThePreviewShowsTheClickedFileFittedInThePanel) {
    // The colour is given in the order blue, green, red; the check on the shown pixel below uses
    // red, green, blue.
    test::WriteBmp(source / "large.bmp", 2000, 500, 40, 120, 200);
    test::WriteBmp(source / "small.bmp", 30, 20);
    OpenFolder(source.Path());
    test::ClickEntry(form->FileListBox1, 0);
    EXPECT_TRUE(form->Image1->isHidden()); // preview off

    form->CheckBoxPrev->click();
    // A fresh click after ticking the box is what brings the file into the preview.
    test::ClickEntry(form->FileListBox1, 0);
    ASSERT_FALSE(form->Image1->isHidden());
    const QWidget* panel = form->Image1->parentWidget();
    // The expected place is computed for the panel's actual size, so the test does not depend on
    // the layout.
    const PreviewPlacement place = FitPreview(2000, 500, panel->width(), panel->height());
    EXPECT_EQ(form->Image1->geometry(), QRect(place.left, place.top, place.width, place.height));
    const QImage shown = form->Image1->pixmap().toImage();
    // The middle pixel is far from the edges, where scaling could mix in other colours.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(200, 120, 40));

    // A file that cannot be read leaves the preview hidden and says why.
    test::WriteBytes(source / "broken.bmp", "BM not a bitmap");
    // The list was read before this file existed and must be refreshed to show it.
    form->FileListBox1->Update();
    test::ClickEntry(form->FileListBox1, 0); // broken.bmp sorts first
    EXPECT_TRUE(form->Image1->isHidden());
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].kind, MsgKind::Error);
    // A search from the end limited to position 0 succeeds only if the text starts with the path.
    EXPECT_EQ(prompts.questions[0].text.rfind((source / "broken.bmp").string() + " : ", 0), 0u)
        << prompts.questions[0].text; // the box names the file
    // The unreadable file stays selected; only its preview is missing.
    EXPECT_EQ(Selections(), "1");
}

// A 2 x 1 TIFF (red, blue) stored on its side: orientation 6, upright 1 x 2.
std::string SidewaysTiff() {
    // Header of a little-endian TIFF: the byte order mark, the number 42 and the offset 8 of the
    // directory. The length is given because the text contains zero bytes.
    std::string b = std::string("II*\0\x08\0\0\0", 8);
    // Writes the low byte first, to match the byte order announced in the header.
    auto put16 = [&](unsigned v) { b += {char(v & 0xFF), char(v >> 8)}; };
    // One directory entry of 12 bytes: tag and type on 2 bytes each, then count and value on 4
    // each.
    auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
        put16(tag);
        put16(type);
        put16(count);
        // The upper half of the 4-byte count, zero because the counts used here are small.
        put16(0);
        put16(value & 0xFFFF);
        put16(value >> 16);
    };
    // The number of entries that follow. It must agree with the calls below, which are in
    // ascending tag order as TIFF requires.
    put16(10);
    entry(256, 3, 1, 2);
    entry(257, 3, 1, 1);
    // Three 2-byte values do not fit in the entry, so it holds their offset: 8 for the header, 2
    // for the count, 10 x 12 for the entries and 4 for the closing offset make 134.
    entry(258, 3, 3, 134); // bits per sample after the directory
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    // The pixels follow those three values: 134 + 3 x 2 = 140. Adding an entry would move both
    // offsets by 12.
    entry(273, 4, 1, 140);
    entry(274, 3, 1, 6);
    entry(277, 3, 1, 3);
    entry(278, 3, 1, 1);
    entry(279, 4, 1, 6);
    // A zero offset ends the chain of directories.
    b += std::string(4, '\0');
    for (int i = 0; i < 3; ++i)
        put16(8);
    // The red pixel, then the blue one, three bytes each, which makes the 6 bytes announced as the
    // strip's length.
    b += std::string("\xFF\0\0\0\0\xFF", 6);
    return b;
}

TEST_F(MainWindow, ThePreviewAndDescriptionFollowTheAutomaticRotationCheckbox) {
    EXPECT_TRUE(form->CheckAutoOrient->isChecked());
    EXPECT_EQ(form->CheckAutoOrient->text(), "Rotation automatique (EXIF)");
    EXPECT_FALSE(form->CheckAutoOrient->accessibleName().isEmpty());
    test::WriteBytes(source / "side.tif", SidewaysTiff());
    OpenFolder(source.Path());
    form->CheckBoxPrev->click();
    const QWidget* panel = form->Image1->parentWidget();
    // Starts with the state the checkbox already has, then switches it once, so both settings are
    // tried on the same file.
    for (const bool upright : {true, false}) {
        SCOPED_TRACE(upright);
        if (form->CheckAutoOrient->isChecked() != upright)
            form->CheckAutoOrient->click();
        EXPECT_EQ(form->CurrentSettings().AutoOrient, upright);
        // The file is clicked again so that its description and preview are made under the current
        // setting.
        test::ClickEntry(form->FileListBox1, 0);
        // Turning the stored 2 x 1 image upright swaps its sides.
        const int w = upright ? 1 : 2, h = upright ? 2 : 1;
        EXPECT_TRUE(form->LabelDim->text().contains(QStringLiteral("%1 x %2").arg(w).arg(h)))
            << form->LabelDim->text().toStdString();
        const PreviewPlacement place = FitPreview(w, h, panel->width(), panel->height());
        EXPECT_EQ(form->Image1->geometry(),
                  QRect(place.left, place.top, place.width, place.height));
        const QImage shown = form->Image1->pixmap().toImage();
        // Red comes first and blue last in both cases: left to right as stored, top to bottom once
        // upright. The shape checked above is what tells the two apart.
        EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
        EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() - 1), QColor(0, 0, 255));
    }
}

// Unlike the automatic rotation, removing the metadata is off until the user asks for it.
TEST_F(MainWindow, TheStripCheckboxStartsUntickedAndDecidesTheSettings) {
    EXPECT_FALSE(form->CheckStripMetadata->isChecked());
    EXPECT_EQ(form->CheckStripMetadata->text(), "Supprimer les métadonnées");
    EXPECT_FALSE(form->CheckStripMetadata->accessibleName().isEmpty());
    EXPECT_FALSE(form->CurrentSettings().StripMetadata);
    form->CheckStripMetadata->click();
    EXPECT_TRUE(form->CurrentSettings().StripMetadata);
}

TEST(PreviewImage, KeepsColorsAndTakesEveryNthPixelOfLargeImages) {
    TBitmap bitmap(5, 3, TPixelFormat::pf24bit);
    // Bytes in blue, green, red order, so the image must show red 30, green 20, blue 10.
    const uint8_t blueGreenRed[] = {10, 20, 30};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            WriteRowBGR(bitmap, y, x, 1, blueGreenRed, nullptr);
    // A single blue pixel in the last column of the last row, which shows exactly which source
    // pixel the reduced image took.
    const uint8_t marker[] = {255, 0, 0};
    WriteRowBGR(bitmap, 2, 4, 1, marker, nullptr);

    const QImage full = PreviewImageOf(bitmap, 100);
    // The limit of 100 is above both sides, so the image keeps its size.
    EXPECT_EQ(full.size(), QSize(5, 3));
    EXPECT_EQ(full.pixelColor(0, 0), QColor(30, 20, 10));
    // Five columns do not fit in 3, so columns 0, 2 and 4 and rows 0 and 2 are kept.
    const QImage half = PreviewImageOf(bitmap, 3); // every second pixel: 3 x 2
    EXPECT_EQ(half.size(), QSize(3, 2));
    // Pixel (2, 1) of the small image is source pixel (4, 2), the marked one.
    EXPECT_EQ(half.pixelColor(2, 1), QColor(0, 0, 255));
}

// Starts each test with four small bitmaps listed and all selected; the destination is still to be
// chosen, as it differs between tests.
class MainWindowRun : public MainWindow {
protected:
    void SetUp() override {
        // The base must run first: it creates the window used below.
        MainWindow::SetUp();
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
            test::WriteBmp(source / name, 8, 6);
        OpenFolder(source.Path());
        form->BtSelectionner->click();
        form->SetRunJobs(1); // the scripted answers go to the files in order
    }
    // Collects the bar's values during a run. Qt signals a value only when it changes, so repeats
    // do not appear.
    std::vector<int> RunAndRecordProgress() {
        std::vector<int> progress;
        QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged,
                         [&](int value) { progress.push_back(value); });
        RunToEnd();
        return progress;
    }
    // Reduces the recorded messages to their kinds, so a test can check their order in one
    // comparison.
    std::vector<MsgKind> Kinds() const {
        std::vector<MsgKind> kinds;
        for (const auto& q : prompts.questions)
            kinds.push_back(q.kind);
        return kinds;
    }
};

TEST_F(MainWindowRun, ConvertsTheSelectionAskingBeforeReplacingFiles) {
    test::WriteBytes(target / "b.bmp", "old b");
    test::WriteBytes(target / "c.bmp", "old c");
    ChooseDestination(target.Path());
    // Everything was selected at the start, so this click takes the fourth file out and leaves
    // three.
    test::ClickEntry(form->FileListBox1, 3, Qt::ControlModifier); // d is left out
    prompts.AddAnswer(MsgButton::Yes);                            // replace b
    prompts.AddAnswer(MsgButton::No);                             // keep c

    // One step for each of the three files, then the bar goes back to zero once the run is over.
    EXPECT_EQ(RunAndRecordProgress(), (std::vector<int>{1, 2, 3, 0}));

    // Two questions for the two files already present, none for a.bmp, and then the closing
    // message.
    EXPECT_EQ(Kinds(), (std::vector<MsgKind>{MsgKind::Confirmation, MsgKind::Confirmation,
                                             MsgKind::Information}));
    EXPECT_EQ(prompts.questions[0].text, OverwriteQuestion(target / "b.bmp"));
    EXPECT_EQ(prompts.questions[0].buttons, MsgButton::Yes | MsgButton::No | MsgButton::YesToAll |
                                                MsgButton::NoToAll | MsgButton::Abort);
    EXPECT_EQ(prompts.questions[2].text, "Terminé : 2 converti(s), 1 ignoré(s), 0 échec(s)");
    // Written as BMP at its own size, the output has the same bytes as the source, so a plain
    // comparison is enough.
    EXPECT_EQ(ReadAll(target / "b.bmp"), ReadAll(source / "b.bmp"));
    EXPECT_EQ(ReadAll(target / "c.bmp"), "old c");
    EXPECT_EQ(ReadAll(target / "a.bmp"), ReadAll(source / "a.bmp"));
    EXPECT_FALSE(fs::exists(target / "d.bmp"));
    // The recorded cursor changes are one on and one off, so the run does not leave the cursor
    // changed.
    EXPECT_EQ(prompts.cursor, (std::vector<bool>{true, false}));
    EXPECT_TRUE(form->LabelSource->isHidden());
    EXPECT_TRUE(form->LabelSource->text().isEmpty());
    EXPECT_TRUE(form->BtExecuter->isEnabled());
    EXPECT_FALSE(form->BtArreter->isEnabled());
    // Something was skipped: the report lists every file.
    EXPECT_EQ(shownDialogs.back(), "Rapport des opérations");
    EXPECT_TRUE(
        reportText.contains(Q(source / "c.bmp") + "\tignoré : le fichier existe déjà (Non)"))
        << reportText.toStdString();
}

TEST_F(MainWindowRun, AbandonAtTheQuestionEndsTheRunWithItsNotice) {
    test::WriteBytes(target / "b_640.bmp", "old b");
    // This size adds "_640" to the output names, hence the name of the file prepared above.
    form->RadioButton5->click(); // 640 x 480
    ChooseDestination(target.Path());
    prompts.AddAnswer(MsgButton::Abort);
    RunToEnd();
    EXPECT_EQ(Kinds(), (std::vector<MsgKind>{MsgKind::Confirmation, MsgKind::Information}));
    // The file before the question is already written and stays; those after it are not started.
    EXPECT_TRUE(fs::exists(target / "a_640.bmp"));
    EXPECT_FALSE(fs::exists(target / "c_640.bmp"));
    EXPECT_FALSE(fs::exists(target / "d_640.bmp"));
}

TEST_F(MainWindowRun, IntoItsOwnFolderTheListIsReadAgain) {
    // A plain click replaces the full selection made by the fixture.
    test::ClickEntry(form->FileListBox1, 0); // a.bmp alone
    ChooseDestination(source.Path());
    form->RadioButton3->click(); // 120 x 90: a new name beside the source
    RunToEnd();
    EXPECT_TRUE(fs::exists(source / "a_120.bmp"));
    // The four sources and the new output. Finding it in the list shows that the folder was read
    // again.
    EXPECT_EQ(form->FileListBox1->count(), 5);
    EXPECT_EQ(form->FileListBox1->SelectedCount(), 0);
    EXPECT_EQ(prompts.questions.back().text, "Terminé : 1 converti(s), 0 ignoré(s), 0 échec(s)");
}

// A failing file ends the run there, its box naming it, unless "Continuer après
// une erreur" is ticked; either way the report lists every file's outcome.
TEST_F(MainWindowRun, AnErrorStopsTheRunAtTheFailingFileUnlessToldToGoOn) {
    // Replaces a good source, already listed and selected, with bytes that cannot be decoded.
    test::WriteBytes(source / "c.bmp", "BM this is not a bitmap");
    ChooseDestination(target.Path());
    for (const bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        // The target is emptied between the rounds: files left there would raise replacement
        // questions and make the checks on what was written meaningless.
        fs::remove_all(target.Path());
        fs::create_directories(target.Path());
        prompts = ScriptedPrompts();
        if (form->CheckKeepGoing->isChecked() != keepGoing)
            form->CheckKeepGoing->click();
        RunToEnd();

        EXPECT_TRUE(fs::exists(target / "a.bmp"));
        EXPECT_TRUE(fs::exists(target / "b.bmp"));
        EXPECT_FALSE(fs::exists(target / "c.bmp"));
        // The only output that depends on the option, as d.bmp comes after the failing file.
        EXPECT_EQ(fs::exists(target / "d.bmp"), keepGoing);
        // One message in either case: the error box when the run stops, the closing count when it
        // goes on. The failure is then found in the count and the report.
        ASSERT_EQ(prompts.questions.size(), 1u);
        if (keepGoing) {
            EXPECT_EQ(prompts.questions[0].text,
                      "Terminé : 3 converti(s), 0 ignoré(s), 1 échec(s)");
        } else {
            EXPECT_EQ(prompts.questions[0].kind, MsgKind::Error);
            // The error names the file.
            EXPECT_EQ(prompts.questions[0].text.rfind((source / "c.bmp").string() + " : ", 0), 0u)
                << prompts.questions[0].text;
            // The bar stays on the third file, where the run ended, instead of going back to zero.
            EXPECT_EQ(form->ProgressBar1->value(), 3);
        }
        EXPECT_EQ(prompts.cursor, (std::vector<bool>{true, false}));
        EXPECT_TRUE(form->LabelSource->isHidden());
        EXPECT_TRUE(form->LabelSource->text().isEmpty());
        EXPECT_TRUE(form->BtExecuter->isEnabled());
        EXPECT_TRUE(form->DirectoryListBox1->isEnabled());
        EXPECT_EQ(shownDialogs.back(), "Rapport des opérations");
        const QStringList lines = reportText.split('\n', Qt::SkipEmptyParts);
        // One line per selected file, including those the stopped run never reached.
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], Q(source / "a.bmp") + "\tconverti");
        EXPECT_TRUE(lines[2].startsWith(Q(source / "c.bmp") + "\téchec : "))
            << lines[2].toStdString();
        EXPECT_EQ(lines[3], Q(source / "d.bmp") + (keepGoing ? "\tconverti" : "\tnon traité"));
    }
}

// The plan shows each file's output and fate before anything is written; the
// run goes ahead only when the user says so.
TEST_F(MainWindowRun, ThePlanListsEachFileAndTheRunWaitsForTheGoAhead) {
    test::WriteBmp(source / "a.dib", 8, 6); // its output is a.bmp's
    form->FileListBox1->Update();
    // All five files are needed, as the plan is checked line by line below.
    form->FileListBox1->selectAll(); // the re-read list starts unselected
    ASSERT_EQ(form->FileListBox1->SelectedCount(), 5);
    test::WriteBytes(target / "b.bmp", "old b");
    ChooseDestination(target.Path());
    // The plan button becomes available under the same conditions as a run: files and a confirmed
    // destination.
    EXPECT_TRUE(form->BtPlan->isEnabled());

    // The first time, the plan is shown and turned down.
    goAhead = false;
    RunToEnd(form->BtPlan);
    EXPECT_EQ(shownDialogs.back(), "Plan des opérations");
    const QStringList lines = planText.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << planText.toStdString();
    const QString a = Q(target / "a.bmp");
    EXPECT_EQ(lines[0], Q(source / "a.bmp") + "\t" + a + "\tnouveau fichier");
    // Two sources lead to the same output name. The first in the list keeps it, and the second is
    // announced as a conflict naming the first.
    EXPECT_EQ(lines[1], Q(source / "a.dib") + "\t" + a + "\tconflit : " + Q(source / "a.bmp") +
                            " écrit déjà ce fichier");
    EXPECT_EQ(lines[2],
              Q(source / "b.bmp") + "\t" + Q(target / "b.bmp") + "\tremplace un fichier existant");
    // Showing the plan asks nothing: b.bmp is only announced as a replacement, and its question
    // belongs to the run.
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_FALSE(fs::exists(target / "a.bmp")); // cancelled: nothing written
    EXPECT_EQ(ReadAll(target / "b.bmp"), "old b");

    goAhead = true;
    // One answer covers the replacement questions of the run.
    prompts.AddAnswer(MsgButton::YesToAll);
    RunToEnd(form->BtPlan);
    // Five files selected, four written; the skipped one is the conflict the plan announced.
    EXPECT_EQ(prompts.questions.back().text, "Terminé : 4 converti(s), 1 ignoré(s), 0 échec(s)");
    EXPECT_EQ(ReadAll(target / "a.bmp"), ReadAll(source / "a.bmp"));
    EXPECT_EQ(ReadAll(target / "b.bmp"), ReadAll(source / "b.bmp"));
    EXPECT_EQ(shownDialogs.back(), "Rapport des opérations");
    EXPECT_TRUE(reportText.contains(Q(source / "a.dib") + "\tignoré : conflit"))
        << reportText.toStdString();
}

// "big3.bmp": appended, since the optimised build's checks refuse a chain of +.
std::string NumberedName(const char* stem, int number, const char* end) {
    std::string name = stem;
    name.append(std::to_string(number)).append(end);
    return name;
}

// Files large enough for a run to last a while; their outputs are the same
// bytes (BMP to BMP at their own size).
void WriteManyFiles(const fs::path& folder, int count) {
    // Numbering from 10 keeps two digits, so the list's alphabetical order is also the numeric
    // order. The blue value changes from file to file, so outputs cannot be mistaken for one
    // another.
    for (int i = 0; i < count; ++i)
        test::WriteBmp(folder / NumberedName("p", 10 + i, ".bmp"), 1200, 900,
                       static_cast<uint8_t>(i * 10));
}

// Every output is whole (no partial or temporary file); returns how many.
int CheckWholeOutputs(const fs::path& source, const fs::path& target) {
    int written = 0;
    for (const auto& entry : fs::directory_iterator(target)) {
        ++written;
        const fs::path name = entry.path().filename();
        // Outputs keep the source's name and bytes in these runs, so a cut-off file shows up as a
        // difference.
        EXPECT_EQ(ReadAll(entry.path()), ReadAll(source / name)) << name;
    }
    return written;
}

// Stop lets the files being written finish and starts no other: every output
// is whole, no temporary file is left, and the end message counts the files.
TEST_F(MainWindow, StopLeavesOnlyWholeFilesAndCountsThem) {
    // Enough files that a stop requested at the first one leaves others not started.
    constexpr int kFiles = 16;
    WriteManyFiles(source.Path(), kFiles);
    OpenFolder(source.Path());
    form->BtSelectionner->click();
    ChooseDestination(target.Path());
    // Stopping is possible only during a run.
    EXPECT_FALSE(form->BtArreter->isEnabled());
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, form, [&](int value) {
        if (value == 1)
            form->BtArreter->click(); // as soon as the first file starts
    });
    RunToEnd();

    ASSERT_EQ(prompts.questions.size(), 1u);
    const std::string& end = prompts.questions[0].text;
    int done = -1, total = -1;
    // Reads the two counts out of the message, as the number finished before the stop varies from
    // run to run.
    ASSERT_EQ(std::sscanf(end.c_str(), "Opérations arrêtées : %d fichier(s) traité(s) sur %d.",
                          &done, &total),
              2)
        << end;
    // The scan does not check the text after the last number, so the whole message is rebuilt from
    // the counts and compared.
    EXPECT_EQ(end, "Opérations arrêtées : " + std::to_string(done) + " fichier(s) traité(s) sur " +
                       std::to_string(kFiles) + ".");
    EXPECT_GE(done, 1);
    EXPECT_LT(done, kFiles);
    // The count in the message must equal the number of files found on disk.
    EXPECT_EQ(CheckWholeOutputs(source.Path(), target.Path()), done);
    EXPECT_FALSE(form->BtArreter->isEnabled());
    EXPECT_TRUE(form->BtExecuter->isEnabled());
}

// Closing the window during a run stops the run, then closes without a word.
TEST_F(MainWindow, ClosingDuringARunStopsItThenCloses) {
    WriteManyFiles(source.Path(), 16);
    OpenFolder(source.Path());
    form->BtSelectionner->click();
    ChooseDestination(target.Path());
    // The run is started by hand instead of through RunToEnd, because the window has to be closed
    // while it is still going.
    QSignalSpy ended(form, &TForm1::RunEnded);
    form->BtExecuter->click();
    ASSERT_TRUE(form->Running());
    // The first request is refused but remembered: the window stops the run and closes by itself
    // when the run ends.
    EXPECT_FALSE(form->close()); // not yet: the run ends first
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(ended.wait(120000));
    EXPECT_FALSE(form->isVisible());
    // Neither a question nor the closing message may appear, as the window is on its way out.
    EXPECT_TRUE(prompts.questions.empty());
    // Fewer than 16 outputs shows that the run was cut short and not simply waited for.
    EXPECT_LT(CheckWholeOutputs(source.Path(), target.Path()), 16);
}

// The window answers during a long run: a timer started during the run fires
// before it ends, and a click on a large file describes it without the
// large-image question or a preview of its own.
TEST_F(MainWindow, TheWindowStaysLiveDuringALongRun) {
    constexpr int kFiles = 8;
    // Resizing six-megabyte-class bitmaps with reduction to 256 colours gives the run enough work
    // for the click and timers below to fall within it.
    for (int i = 0; i < kFiles; ++i)
        test::WriteBmp(source / NumberedName("big", i, ".bmp"), 2000, 1500,
                       static_cast<uint8_t>(i * 20));
    OpenFolder(source.Path());
    form->BtSelectionner->click();
    ChooseDestination(target.Path());
    form->CheckBoxPrev->click();
    form->RadioButton5->click(); // 640 x 480, by interpolation, in 256 colours
    form->StandardFormats->button(int(OutputFormat::Gif))->click();
    // Claims 12,000,000 pixels, which would raise the large-image question if no run were under
    // way.
    form->SetDescriber([](const fs::path& path) {
        return FileDescription{path.filename().string(), 4000, 3000};
    });

    QSignalSpy ended(form, &TForm1::RunEnded);
    QElapsedTimer clock;
    clock.start();
    form->BtExecuter->click();
    ASSERT_TRUE(form->Running());
    EXPECT_TRUE(form->BtArreter->isEnabled());
    // The folder cannot be changed while its files are being converted.
    EXPECT_FALSE(form->DirectoryListBox1->isEnabled());

    // A timer every 10 ms: how late each one fires is the window's latency.
    std::vector<qint64> lateness;
    qint64 last = clock.elapsed();
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // The gap since the previous tick less the 10 ms interval, never below zero: a gap of 27
        // ms counts as 17 ms late.
        lateness.push_back(std::max<qint64>(0, now - last - 10));
        last = now;
    });
    ticks.start();
    // Stays at -1 unless the end signal is handled, so a lost signal cannot pass the check below.
    int firedBeforeTheEnd = -1;
    QObject::connect(form, &TForm1::RunEnded, [&] {
        // Only ticks received before the end count; they show that the event loop kept turning
        // during the run.
        firedBeforeTheEnd = static_cast<int>(lateness.size());
        ticks.stop();
    });

    test::ClickEntry(form->FileListBox1, 1);
    EXPECT_EQ(form->LabelDim->text(), "big1.bmp");
    EXPECT_TRUE(prompts.questions.empty()); // no large-image question mid-run
    form->CheckFit->click();                // for the next run

    ASSERT_TRUE(ended.wait(300000));
    EXPECT_GT(firedBeforeTheEnd, 0);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text,
              "Terminé : " + std::to_string(kFiles) + " converti(s), 0 ignoré(s), 0 échec(s)");
    // The names carry the size and format chosen before the start.
    for (int i = 0; i < kFiles; ++i)
        EXPECT_TRUE(fs::exists(target / NumberedName("big", i, "_640.gif")));
    // The change made during the run is still there afterwards.
    EXPECT_TRUE(form->CheckFit->isChecked());
    EXPECT_FALSE(form->Image1->isHidden()); // the run's files were shown

    std::vector<qint64> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    // The figures are printed and not checked, since they depend on the machine. With 200 ticks,
    // the 95th percentile is entry 190 of the sorted list.
    if (!sorted.empty())
        std::cout << "[ latency  ] run of " << kFiles << " files of 2000 x 1500 in "
                  << clock.elapsed() << " ms: " << sorted.size() << " ticks, median "
                  << sorted[sorted.size() / 2] << " ms, 95th " << sorted[sorted.size() * 95 / 100]
                  << " ms, worst " << sorted.back() << " ms late\n";
}

// The result preview is the file a run then writes: the same size in pixels
// and in bytes, made again when a setting changes.
TEST_F(MainWindow, TheResultPreviewMatchesTheFileTheRunWrites) {
    test::WriteBmp(source / "photo.bmp", 900, 600, 30, 140, 220);
    OpenFolder(source.Path());
    ChooseDestination(target.Path());
    // Choosing JPEG below opens the quality dialog, which will answer with step 4, quality 70.
    qualityStep = 4;
    form->CheckResult->click();
    test::ClickEntry(form->FileListBox1, 0);
    // The format and size buttons to press, then the file name and dimensions that must result.
    // Proportions are kept: 640 x 600 / 900 is 426.7, rounded to 427, and 120 x 600 / 900 is 80.
    struct Case {
        QAbstractButton* format;
        QAbstractButton* size;
        bool reduce256;
        const char* output;
        int width, height;
    } cases[] = {
        {form->StandardFormats->button(int(OutputFormat::Jpeg)), form->RadioButton5, false,
         "photo_640.jpg", 640, 427},
        {form->StandardFormats->button(int(OutputFormat::Gif)), form->RadioButton3, true,
         "photo_120.gif", 120, 80},
        {form->OtherFormats->button(int(OutputFormat::Png)), form->RadioButton4, false, "photo.png",
         900, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // A new spy for each case, so results counted by the previous case do not end the wait too
        // early.
        QSignalSpy shown(form, &TForm1::ResultShown);
        // The page decides which format applies, so a button on the second page works only once
        // that page is in front.
        if (c.format->parentWidget()->parentWidget() == form->PageAutre)
            form->PageControl1->setCurrentWidget(form->PageAutre);
        c.format->click();
        c.size->click();
        if (form->CheckBox256->isChecked() != c.reduce256)
            form->CheckBox256->click();
        // Each change asks anew; only the last sample is shown.
        while (shown.isEmpty() || form->LatestResult().width != c.width)
            ASSERT_TRUE(shown.wait(60000));
        const ResultSample& sample = form->LatestResult();
        EXPECT_TRUE(sample.error.isEmpty()) << sample.error.toStdString();
        EXPECT_EQ(sample.height, c.height);
        EXPECT_TRUE(form->LabelResult->text().startsWith(
            QStringLiteral("Résultat : %1 x %2, ").arg(c.width).arg(c.height)))
            << form->LabelResult->text().toStdString();
        EXPECT_FALSE(form->Image1->isHidden());

        // Selects the single file for the run; the selection is cleared again afterwards.
        form->FileListBox1->selectAll();
        RunToEnd();
        form->FileListBox1->clearSelection();
        ASSERT_TRUE(fs::exists(target / c.output));
        // The sizes must match to the byte, so the preview has to use the same encoder settings as
        // the run.
        EXPECT_EQ(static_cast<int64_t>(fs::file_size(target / c.output)), sample.bytes);
    }
}

TEST_F(MainWindow, TheBatchOptionsStartAsTheDesignAndDecideTheSettings) {
    EXPECT_FALSE(form->CheckSubfolders->isChecked());
    EXPECT_FALSE(form->CheckNoEnlarge->isChecked());
    EXPECT_FALSE(form->CheckFit->isChecked());
    EXPECT_FALSE(form->CheckShrinkOnLoad->isChecked());
    // The default pattern is the source name followed by the suffix for the size, as in
    // "photo_640".
    EXPECT_EQ(form->EditNamePattern->text(), "{name}{suffix}");
    form->CheckNoEnlarge->click();
    form->CheckFit->click();
    form->CheckShrinkOnLoad->click();
    form->CheckSubfolders->click();
    form->EditNamePattern->setText(QStringLiteral("{n}_{name}"));
    // Read after the last change, so all five options are checked together.
    const ConversionSettings& settings = form->CurrentSettings();
    EXPECT_TRUE(settings.NoEnlarge);
    EXPECT_TRUE(settings.FitInside);
    EXPECT_TRUE(settings.ShrinkOnLoad);
    EXPECT_TRUE(settings.IncludeSubfolders);
    EXPECT_EQ(settings.NamePattern, "{n}_{name}");
}

// The filter is the interpolation's: listed beside its box, usable only while
// it is ticked, and what the list shows is what the settings get.
TEST_F(MainWindow, TheFilterListFollowsTheInterpolationBoxAndDecidesTheSettings) {
    QStringList entries;
    for (int i = 0; i < form->ComboFilter->count(); ++i)
        entries << form->ComboFilter->itemText(i);
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("Lanczos 3 (le plus fin)"), QStringLiteral("Bilinéaire"),
                           QStringLiteral("Bilinéaire d'origine")}));
    EXPECT_EQ(form->ComboFilter->currentIndex(), 0);
    EXPECT_TRUE(form->ComboFilter->isEnabled());
    EXPECT_FALSE(form->CheckSharpen->isChecked());
    EXPECT_EQ(form->CurrentSettings().Filter, ResizeFilter::Lanczos3);
    EXPECT_FALSE(form->CurrentSettings().Sharpen);

    // The filter behind each entry, in the order of the list. Reordering the entries without this
    // table would store the wrong filter.
    const ResizeFilter listed[] = {ResizeFilter::Lanczos3, ResizeFilter::Linear,
                                   ResizeFilter::Classic};
    // Goes from the last entry to the first because entry 0 is already selected; this way each
    // call is a real change.
    for (const int entry : {2, 1, 0}) {
        form->ComboFilter->setCurrentIndex(entry);
        EXPECT_EQ(form->Settings().Filter, listed[entry]) << entry;
    }
    form->CheckBoxBilin->click();
    EXPECT_FALSE(form->ComboFilter->isEnabled());
    form->CheckBoxBilin->click();
    EXPECT_TRUE(form->ComboFilter->isEnabled());
    form->CheckSharpen->click();
    EXPECT_TRUE(form->Settings().Sharpen);

    // Settings shown from elsewhere (a preset) set the list and its state too.
    ConversionSettings stretched;
    // The filter is kept even while interpolation is off, so ticking the box again would bring the
    // same entry back into use.
    stretched.Bilinear = false;
    stretched.Filter = ResizeFilter::Classic;
    form->ShowSettings(stretched);
    EXPECT_EQ(form->ComboFilter->currentIndex(), 2);
    EXPECT_FALSE(form->ComboFilter->isEnabled());
    EXPECT_FALSE(form->CheckSharpen->isChecked());
    EXPECT_EQ(form->CurrentSettings().Filter, ResizeFilter::Classic);
}

// The sizes by scale: a value typed beside its button chooses that size, and
// settings shown from a preset set both the button and the value.
TEST_F(MainWindow, AScaleSizesValueChoosesItAndReachesTheSettings) {
    // No button is clicked: changing the value alone selects the size it belongs to.
    form->SpinLongEdge->setValue(2048);
    EXPECT_TRUE(form->RadioLongEdge->isChecked());
    EXPECT_EQ(form->CurrentSettings().SizeChoice, SizeChoice::LongEdge);
    EXPECT_EQ(form->Settings().LongEdge, 2048);
    // The choice moves from the long edge to the percentage, as the last value changed decides.
    form->SpinPercent->setValue(25);
    EXPECT_EQ(form->CurrentSettings().SizeChoice, SizeChoice::Percent);
    EXPECT_EQ(form->Settings().SizePercent, 25);

    ConversionSettings shortEdge;
    shortEdge.SizeChoice = SizeChoice::ShortEdge;
    shortEdge.ShortEdge = 720;
    // Not the size in use, but its value must still be shown, since the user may switch to it
    // later.
    shortEdge.SizePercent = 75;
    form->ShowSettings(shortEdge);
    EXPECT_TRUE(form->RadioShortEdge->isChecked());
    EXPECT_EQ(form->SpinShortEdge->value(), 720);
    EXPECT_EQ(form->SpinPercent->value(), 75);
    // Showing the settings and reading them back must lose nothing.
    EXPECT_EQ(SettingsText(form->CurrentSettings()), SettingsText(shortEdge));
}

// A preset saved with the filter and the sharpening at their defaults leaves
// them out of its file; loading it still puts them back.
TEST_F(MainWindow, APresetAtTheDefaultFilterPutsItBackWhenLoaded) {
    presetName = QStringLiteral("ordinaire");
    form->SavePresetAction->trigger();
    // Both choices are changed after saving, so loading has something to undo.
    form->ComboFilter->setCurrentIndex(1);
    form->CheckSharpen->click();
    form->LoadPresetNamed("ordinaire");
    EXPECT_EQ(form->ComboFilter->currentIndex(), 0);
    EXPECT_FALSE(form->CheckSharpen->isChecked());
    // The whole text is compared, which shows that loading the preset left nothing away from its
    // default.
    EXPECT_EQ(SettingsText(form->CurrentSettings()), SettingsText(ConversionSettings{}));
}

// The choices come back at the next start; "Réinitialiser les réglages" puts
// the start state of the design back, for now and for the next start.
TEST_F(MainWindow, TheSettingsComeBackAtTheNextStartUntilReset) {
    // A subfolder, so that coming back to it cannot be confused with the folder a new window opens
    // by default.
    fs::create_directories(source / "photos");
    OpenFolder(source / "photos");
    ChooseDestination(target.Path());
    qualityStep = 4;
    form->StandardFormats->button(int(OutputFormat::Jpeg))->click();
    customSize = {640, 200};
    form->RadioButton8->click();
    form->CheckRatio->click();
    form->CheckNoEnlarge->click();
    form->ComboFilter->setCurrentIndex(2);
    form->CheckSharpen->click();
    // Interpolation is switched off after the filter is chosen, so the filter must survive while
    // its list is disabled.
    form->CheckBoxBilin->click();
    form->EditNamePattern->setText(QStringLiteral("{name}_{w}x{h}"));
    const std::string chosen = SettingsText(form->CurrentSettings());
    // Confirms that the choices really reached the text; otherwise the comparison after the
    // restart could succeed on defaults.
    for (const char* line : {"filter = classic\n", "sharpen = true\n"})
        ASSERT_NE(chosen.find(line), std::string::npos) << chosen;
    form->close();

    // The new window is built before the old one is destroyed by the assignment. It has none of
    // the replacements SetUp installed for prompts and dialogs, so the steps below use nothing
    // that asks.
    forms = CreateForms();
    form = forms.Form1.get();
    EXPECT_EQ(SettingsText(form->CurrentSettings()), chosen);
    // The button's caption is rebuilt from the stored size, without opening the size dialog.
    EXPECT_EQ(form->RadioButton8->text(), "Autre  --> 640 x 200");
    EXPECT_TRUE(form->BtChangeCompression->isEnabled());
    EXPECT_EQ(form->ComboFilter->currentIndex(), 2);
    EXPECT_FALSE(form->ComboFilter->isEnabled()) << "the interpolation came back unticked";
    EXPECT_TRUE(form->CheckSharpen->isChecked());
    EXPECT_EQ(form->DirectoryListBox1->Directory(), Q(source / "photos"));
    EXPECT_EQ(form->LabelDestination->text(), Q(target.Folder()));
    EXPECT_EQ(form->Settings().DestinationFolder, target.Folder());

    form->ResetSettingsAction->trigger();
    const ConversionSettings defaults;
    EXPECT_EQ(SettingsText(form->CurrentSettings()), SettingsText(defaults));
    EXPECT_FALSE(form->Settings().DestinationChosen);
    // A forgotten destination must be confirmed again before anything can run.
    EXPECT_FALSE(form->BtExecuter->isEnabled());
    EXPECT_EQ(form->RadioButton8->text(), "Autre");
    EXPECT_EQ(form->ComboFilter->currentIndex(), 0);
    EXPECT_TRUE(form->ComboFilter->isEnabled());
    // The window is replaced without being closed first, as the reset has to hold at the next
    // start.
    forms = CreateForms();
    form = forms.Form1.get();
    EXPECT_EQ(SettingsText(form->CurrentSettings()), SettingsText(defaults));
    // With no remembered folder, the window opens in the current directory.
    EXPECT_EQ(form->DirectoryListBox1->Directory(), QDir::currentPath());
}

TEST_F(MainWindow, SubFoldersAreConvertedIntoTheSameTree) {
    fs::create_directories(source / "un/deux");
    test::WriteBmp(source / "top.bmp", 4, 3);
    test::WriteBmp(source / "un/a.bmp", 4, 3);
    test::WriteBmp(source / "un/deux/b.bmp", 5, 2);
    // A file that is not a picture must be passed over silently, not counted as skipped or failed.
    test::WriteBytes(source / "un/notes.txt", "not a picture");
    OpenFolder(source.Path());
    form->CheckSubfolders->click(); // no file of this folder selected: the tree alone
    EXPECT_TRUE(form->BtDestination->isEnabled());
    ChooseDestination(target.Path());
    form->StandardFormats->button(int(OutputFormat::Gif))->click();
    RunToEnd();
    EXPECT_EQ(prompts.questions.back().text, "Terminé : 2 converti(s), 0 ignoré(s), 0 échec(s)");
    // The path below the source folder is recreated in the target.
    EXPECT_TRUE(fs::exists(target / "un/a.gif"));
    EXPECT_TRUE(fs::exists(target / "un/deux/b.gif"));
    // It lies directly in the opened folder and was not selected, so the subfolder option does not
    // include it.
    EXPECT_FALSE(fs::exists(target / "top.gif"));
    EXPECT_EQ(form->ProgressBar1->maximum(), 2); // the files of the tree, not the selection
}

TEST_F(MainWindow, APresetSavedByTheWindowDrivesACommandLineRunToTheSameBytes) {
    test::WriteBmp(source / "big.bmp", 300, 200, 10, 200, 90);
    test::WriteBmp(source / "small.bmp", 40, 30, 250, 20, 20);
    OpenFolder(source.Path());
    form->BtSelectionner->click();
    ChooseDestination(target.Path());
    // Step 6, quality 50; the preset has to carry this value to the command line.
    qualityStep = 6;
    form->StandardFormats->button(int(OutputFormat::Jpeg))->click();
    form->RadioButton7->click(); // 160 x 100
    form->CheckNoEnlarge->click();
    form->CheckFit->click();
    form->CheckBox256->click();
    // The pattern uses the file's number and its final size, so a difference in order or in
    // scaling would show in the names.
    form->EditNamePattern->setText(QStringLiteral("{n}-{name}_{w}x{h}"));
    presetName = QStringLiteral("vignettes web");
    form->SavePresetAction->trigger();
    RunToEnd();
    ASSERT_EQ(prompts.questions.back().text, "Terminé : 2 converti(s), 0 ignoré(s), 0 échec(s)");
    EXPECT_EQ(PresetNames(), std::vector<std::string>{"vignettes web"});

    TempDir cliOut("vantile-preset-cli");
    // The console's output goes to temporary files, away from the test's own output.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    cli::Console console{out, err, stdin, false, false, nullptr};
    // The sources are given in the order the window lists them, since the number in each name
    // follows that order.
    EXPECT_EQ(cli::Main({"--preset", "vignettes web", "-o", cliOut.Path().string(),
                         (source / "big.bmp").string(), (source / "small.bmp").string()},
                        console),
              0);
    std::fclose(out);
    std::fclose(err);
    // 300 x 200 fitted in 160 x 100 is halved to 150 x 100. The 40 x 30 image would fit larger,
    // but enlarging is off, so it keeps its size.
    for (const char* name : {"1-big_150x100.jpg", "2-small_40x30.jpg"}) {
        ASSERT_TRUE(fs::exists(target / name)) << name;
        EXPECT_EQ(ReadAll(cliOut / name), ReadAll(target / name)) << name;
    }

    // Loading it back into a window that has other choices shows them again.
    const int quality = form->CurrentSettings().JpegQuality;
    // Remembered so that the last check can show that loading a JPEG preset opens no quality
    // dialog.
    const size_t dialogs = shownDialogs.size();
    form->ResetSettingsAction->trigger();
    // The entries are filled in when the menu is about to open. The test does not open it, so it
    // sends the signal itself.
    emit form->LoadPresetMenu->aboutToShow();
    ASSERT_EQ(form->LoadPresetMenu->actions().size(), 1);
    EXPECT_EQ(form->LoadPresetMenu->actions()[0]->text(), "vignettes web");
    form->LoadPresetMenu->actions()[0]->trigger();
    EXPECT_TRUE(form->CheckFit->isChecked());
    EXPECT_EQ(form->CurrentSettings().JpegQuality, quality);
    EXPECT_EQ(form->CurrentSettings().OutputFormat, OutputFormat::Jpeg);
    EXPECT_EQ(shownDialogs.size(), dialogs); // loading asks nothing
}

TEST_F(MainWindow, ARefusedNameOrPatternIsShownAndNothingIsWritten) {
    // The name points to a parent folder and must not be accepted as a preset name.
    presetName = QStringLiteral("../ailleurs");
    form->SavePresetAction->trigger();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].kind, MsgKind::Error);
    EXPECT_NE(prompts.questions[0].text.find("nom de préréglage incorrect"), std::string::npos);
    EXPECT_TRUE(PresetNames().empty());

    test::WriteBmp(source / "a.bmp", 4, 3);
    OpenFolder(source.Path());
    form->BtSelectionner->click();
    ChooseDestination(target.Path());
    form->EditNamePattern->setText(QStringLiteral("../{name}"));
    // The pattern is checked when the run is asked for. The run then does not start, and RunToEnd
    // returns without waiting.
    RunToEnd();
    EXPECT_EQ(prompts.questions.back().kind, MsgKind::Error);
    EXPECT_NE(prompts.questions.back().text.find("modèle de nom"), std::string::npos);
    // Counts the entries of the target folder, so any leftover would fail as well as a finished
    // output.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.Path()), {}), 0);
}

TEST_F(MainWindow, GrowsFromItsDesignSizeAndCanBeReachedFromTheKeyboard) {
    EXPECT_EQ(form->minimumSize(), kMinimumWindowSize);
    form->resize(kMinimumWindowSize);
    // Lets the layout settle before the sizes are read.
    QApplication::processEvents();
    EXPECT_EQ(form->size(), kMinimumWindowSize);
    const int rows = form->FileListBox1->height();
    form->resize(1000, 800);
    QApplication::processEvents();
    // The window's height grows; most of the added room should go to the lists, so a gain of more
    // than 80 pixels is required.
    EXPECT_GT(form->FileListBox1->height(), rows + 80); // the lists take the new height

    for (QAction* menu : form->menuBar()->actions())
        EXPECT_TRUE(menu->text().startsWith('&')) << menu->text().toStdString();
    // Every control says what it is to a screen reader.
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        // Buttons, lists, fields and gauges are the kinds checked. Table headers are also item
        // views in Qt and are left out, as the user does not address them by name.
        const bool control =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
            qobject_cast<QProgressBar*>(widget) ||
            (qobject_cast<QAbstractItemView*>(widget) && !qobject_cast<QHeaderView*>(widget));
        // Lists and number fields contain an inner text field that speaks through its parent, so
        // it is skipped. Widgets on a page that is not in front count as hidden here.
        if (!control || !widget->isVisibleTo(form) ||
            qobject_cast<QLineEdit*>(widget->parentWidget()) ||
            qobject_cast<QComboBox*>(widget->parentWidget()) ||
            qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
}

// The size dialog opens on the size last accepted, not on values typed and
// then cancelled.
TEST_F(MainWindow, TheCustomSizeDialogShowsTheLastAcceptedSize) {
    // The size found in the dialog at each opening, noted before the callback changes it.
    std::vector<std::pair<int, int>> opened;
    bool accept = true;
    // Replaces RunDialog for this test, as it needs to read the fields first and then answer
    // differently from one opening to the next.
    form->SetModalRunner([&](QDialog& dialog) {
        auto* dimensions = qobject_cast<TFicheDimensions*>(&dialog);
        if (!dimensions)
            return int(QDialog::Rejected);
        opened.emplace_back(dimensions->SpinEdit1->value(), dimensions->SpinEdit2->value());
        dimensions->SpinEdit1->setValue(accept ? 300 : 999);
        dimensions->SpinEdit2->setValue(accept ? 200 : 888);
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    form->RadioButton8->click();
    accept = false;
    // The second opening types 999 x 888 and cancels. The third one tells whether those values
    // were kept.
    form->RadioButton8->click();
    form->RadioButton8->click();
    ASSERT_EQ(opened.size(), 3u);
    // The starting size, before anything has been accepted.
    EXPECT_EQ(opened[0], std::make_pair(800, 600));
    EXPECT_EQ(opened[1], std::make_pair(300, 200));
    EXPECT_EQ(opened[2], std::make_pair(300, 200));
    EXPECT_EQ(form->RadioButton8->text(), "Autre  --> 300 x 200");
}

// The exact box, "Tenir dans le cadre" and the size: the last choice wins and
// the window never holds settings that would fail on every file.
TEST_F(MainWindow, TheExactBoxAndTheFitExcludeEachOtherAndNeedABox) {
    auto chooseBox = [this](int entry) {
        // The entry is captured by value because the stored callback outlives this call.
        transform = [entry](TFicheTransformations& dialog) {
            dialog.ComboBox->setCurrentIndex(entry);
            // The dialog's own OK runs its checks, and result() then reports whether it accepted.
            dialog.BtOK->click();
            return dialog.result();
        };
        form->BtTransformations->click();
    };
    EXPECT_TRUE(form->LabelTransforms->text().isEmpty());
    EXPECT_FALSE(form->BtTransformations->font().bold());
    form->SizeButtons->button(int(SizeChoice::Size800x600))->click();
    // The fit is ticked first, so the crop chosen next has something to undo.
    form->CheckFit->click();
    chooseBox(1);
    EXPECT_FALSE(form->CheckFit->isChecked());
    EXPECT_TRUE(form->CurrentSettings().Crop);
    EXPECT_EQ(form->LabelTransforms->text(), "Transformations : cadre exact rempli et coupé");
    EXPECT_TRUE(form->BtTransformations->font().bold());
    // The label and the tooltip describe the transformation in force, and the bold button shows
    // that there is one.
    EXPECT_TRUE(form->BtTransformations->toolTip().contains("rempli et coupé"));

    // The other way round: ticking the fit removes the crop and its description.
    form->CheckFit->click();
    EXPECT_FALSE(form->CurrentSettings().Crop);
    EXPECT_TRUE(form->LabelTransforms->text().isEmpty());

    chooseBox(2);
    EXPECT_FALSE(form->CheckFit->isChecked());
    // No colour was chosen, so the pad has the default colour.
    EXPECT_EQ(form->CurrentSettings().Pad, TColourChoice{});
    EXPECT_EQ(SettingsProblem(form->CurrentSettings()), "");
    form->RadioPercent->click(); // no box: the pad goes
    EXPECT_FALSE(form->CurrentSettings().Pad);
    EXPECT_TRUE(form->LabelTransforms->text().isEmpty());
    // Starts as true, so the check fails if the dialog was not opened at all.
    bool enabled = true;
    transform = [&](TFicheTransformations& dialog) {
        enabled = dialog.ComboBox->isEnabled();
        // The entry is forced although the list is disabled; without a box it must still not reach
        // the settings.
        dialog.ComboBox->setCurrentIndex(1);
        dialog.BtOK->click();
        return dialog.result();
    };
    form->BtTransformations->click();
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(form->CurrentSettings().Crop);

    // Settings from elsewhere (a hand-written preset) are settled the same way.
    ConversionSettings both;
    both.SizeChoice = SizeChoice::Size640x480;
    both.FitInside = true;
    both.Crop = true;
    form->ShowSettings(both);
    // When both come together, the fit is kept and the crop is dropped, leaving settings that pass
    // the check.
    EXPECT_TRUE(form->CheckFit->isChecked());
    EXPECT_EQ(SettingsProblem(form->CurrentSettings()), "");
    both.FitInside = false;
    form->ShowSettings(both);
    EXPECT_TRUE(form->CurrentSettings().Crop);
    EXPECT_FALSE(form->LabelTransforms->text().isEmpty());
}

// The transformations are kept like the other choices: in the state shown at
// the next start, and in presets; a cancelled dialog changes nothing.
TEST_F(MainWindow, TheTransformationsComeBackAtTheNextStartAndInPresets) {
    test::WriteBmp(source / "logo.bmp", 16, 8);
    customSize = {500, 400};
    form->RadioButton8->click();
    // Each field is moved away from its default, so a value lost on the way would show in the
    // comparison.
    transform = [this](TFicheTransformations& dialog) {
        dialog.ComboBox->setCurrentIndex(2);
        dialog.SetPadColour({.transparent = true});
        dialog.ComboGravity->setCurrentIndex(3);
        dialog.ComboRotate->setCurrentIndex(2);
        dialog.ComboFlip->setCurrentIndex(2);
        dialog.SetBackground({0x10, 0x20, 0x30});
        dialog.SpinDpi->setValue(72);
        dialog.EditWatermark->setText(Q(source / "logo.bmp"));
        dialog.ComboWatermarkPosition->setCurrentIndex(0);
        dialog.SpinOpacity->setValue(55);
        dialog.SpinScale->setValue(10);
        dialog.BtOK->click();
        return dialog.result();
    };
    form->BtTransformations->click();
    const std::string chosen = SettingsText(form->CurrentSettings());
    // Checks the meaning of each entry number once; the later comparisons only need the complete
    // text.
    for (const std::string& line : std::initializer_list<std::string>{
             "pad = transparent\n", "gravity = east\n", "rotate = 180\n", "flip = vertical\n",
             "background = #102030\n", "dpi = 72\n",
             "watermark = " + (source / "logo.bmp").string(), "watermark-position = centre\n",
             "watermark-opacity = 55\n", "watermark-scale = 10\n"})
        EXPECT_NE(chosen.find(line), std::string::npos) << line << " in " << chosen;

    // A change followed by a cancel, which must leave the text exactly as it was.
    transform = [](TFicheTransformations& dialog) {
        dialog.ComboRotate->setCurrentIndex(1);
        return int(QDialog::Rejected);
    };
    form->BtTransformations->click();
    EXPECT_EQ(SettingsText(form->CurrentSettings()), chosen);

    presetName = QStringLiteral("transforme");
    form->SavePresetAction->trigger();
    form->close();
    forms = CreateForms();
    form = forms.Form1.get();
    // The new window needs the dialog replacement again, since the transformations dialog is
    // opened below.
    form->SetModalRunner([this](QDialog& dialog) { return RunDialog(dialog); });
    EXPECT_EQ(SettingsText(form->CurrentSettings()), chosen);
    EXPECT_EQ(
        form->LabelTransforms->text(),
        "Transformations : cadre exact complété (transparent), rotation 180°, miroir vertical, "
        "fond #102030, 72 ppp, filigrane logo.bmp");
    // The dialog opens on them and gives them back unchanged.
    transform = [](TFicheTransformations& dialog) {
        EXPECT_EQ(dialog.ComboPad->currentText(), "Transparent");
        EXPECT_EQ(dialog.ComboBackground->currentText(), "#102030");
        dialog.BtOK->click();
        return dialog.result();
    };
    form->BtTransformations->click();
    EXPECT_EQ(SettingsText(form->CurrentSettings()), chosen);

    // Everything is cleared first, so the values found afterwards can only come from the preset.
    form->ResetSettingsAction->trigger();
    EXPECT_TRUE(form->LabelTransforms->text().isEmpty());
    form->LoadPresetNamed("transforme");
    EXPECT_EQ(SettingsText(form->CurrentSettings()), chosen);
}

// The result preview goes through the run's steps with the transformations,
// follows the dialog while it is open and comes back when it is cancelled.
TEST_F(MainWindow, TheResultPreviewShowsTheTransformations) {
    test::WriteBmp(source / "photo.bmp", 900, 600, 30, 140, 220);
    OpenFolder(source.Path());
    ChooseDestination(target.Path());
    form->CheckResult->click();
    test::ClickEntry(form->FileListBox1, 0);
    QSignalSpy shown(form, &TForm1::ResultShown);
    // Waits until the shown result has the wanted size and the label no longer says that it is
    // being computed. Several results may arrive meanwhile, so the state is tested after each
    // signal; 60 seconds without one is a failure.
    auto waitFor = [&](int width, int height) {
        while (form->LatestResult().width != width || form->LatestResult().height != height ||
               form->LabelResult->text().startsWith(QStringLiteral("Calcul")))
            if (!shown.wait(60000))
                return false;
        return true;
    };
    ASSERT_TRUE(waitFor(900, 600));

    transform = [&](TFicheTransformations& dialog) {
        dialog.ComboRotate->setCurrentIndex(1);
        // Waiting inside the callback keeps the event loop running while the dialog is still open,
        // which lets the preview follow a choice not yet accepted.
        EXPECT_TRUE(waitFor(600, 900)); // while the dialog is open
        return int(QDialog::Rejected);
    };
    form->BtTransformations->click();
    // The cancelled rotation is undone in the preview too.
    ASSERT_TRUE(waitFor(900, 600));

    form->SizeButtons->button(int(SizeChoice::Size320x200))->click();
    transform = [](TFicheTransformations& dialog) {
        dialog.ComboRotate->setCurrentIndex(1);
        dialog.ComboBox->setCurrentIndex(2);
        dialog.SetPadColour({.rgb = {0, 0, 0}});
        dialog.BtOK->click();
        return dialog.result();
    };
    form->BtTransformations->click();
    // Turned to 600 x 900, fitted in 320 x 200 and completed with black.
    ASSERT_TRUE(waitFor(320, 200));
    // A copy, so the values remain those of the preview even if the run brings a new result.
    const ResultSample sample = form->LatestResult();
    // Fitting 600 x 900 into 320 x 200 gives about 133 x 200, which leaves bands on the left and
    // right. The corner therefore shows the pad colour.
    const QColor corner = sample.image.pixelColor(0, 0);
    EXPECT_EQ(corner, QColor(Qt::black));
    form->FileListBox1->selectAll();
    RunToEnd();
    ASSERT_TRUE(fs::exists(target / "photo_320.bmp"));
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(target / "photo_320.bmp")), sample.bytes);
}

// A watermark that cannot be read stops the run before anything is written.
TEST_F(MainWindow, ARunWithAWatermarkThatIsNotAPictureDoesNotStart) {
    test::WriteBmp(source / "a.bmp", 4, 3);
    test::WriteBytes(source / "notes.txt", "not a picture");
    OpenFolder(source.Path());
    form->BtSelectionner->click();
    ChooseDestination(target.Path());
    // The watermark is put into the settings directly, which bypasses the check made by the dialog
    // and leaves it to the run.
    ConversionSettings marked = form->CurrentSettings();
    marked.Watermark = (source / "notes.txt").string();
    form->ShowSettings(marked);
    RunToEnd();
    ASSERT_FALSE(prompts.questions.empty());
    EXPECT_EQ(prompts.questions.back().kind, MsgKind::Error);
    EXPECT_TRUE(
        prompts.questions.back().text.starts_with("Filigrane « " + (source / "notes.txt").string()))
        << prompts.questions.back().text;
    EXPECT_FALSE(form->Running());
    // a.bmp itself is a good file, so an empty target shows that the check comes before the first
    // conversion.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.Path()), {}), 0);
}

// A dropped file opens its folder with the file selected and described; a
// dropped folder opens itself.
TEST_F(MainWindow, ADroppedFileOrFolderIsOpened) {
    fs::create_directories(source / "vacances");
    test::WriteBmp(source / "vacances/plage.jpeg", 4, 3); // listed as well
    test::WriteBmp(source / "vacances/port.bmp", 4, 3);
    form->SetDescriber([](const fs::path& path) {
        return FileDescription{path.filename().string(), 4, 3};
    });
    QMimeData data;
    // Dropped files arrive as URLs, the form in which a file manager hands them over.
    data.setUrls({QUrl::fromLocalFile(Q(source / "vacances/port.bmp"))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The window has to accept the entering drag, or a real drop would not be offered to it.
    QApplication::sendEvent(form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &drop);
    EXPECT_EQ(form->DirectoryListBox1->Directory(), Q(source / "vacances"));
    // The folder holds two pictures, one with the long extension ".jpeg", and both are listed
    // although only one was dropped.
    EXPECT_EQ(form->FileListBox1->count(), 2);
    EXPECT_EQ(form->FileListBox1->CurrentName(), "port.bmp");
    EXPECT_EQ(Selections(), "1");
    EXPECT_TRUE(form->LabelDim->text().startsWith("port.bmp"))
        << form->LabelDim->text().toStdString();

    // The folder case calls the handler directly; the events themselves were covered above.
    form->OpenDropped(Q(source.Path()));
    EXPECT_EQ(form->DirectoryListBox1->Directory(), Q(source.Path()));
}

} // namespace
} // namespace vantile
