// The main window: the source folder, the file selection and the destination
// on the left; the preview and the conversion parameters on the right. It is
// the batch run's host and, through its prompt service, its message boxes.
#pragma once

#include "app/FileDescription.h"
#include "app/Modal.h"
#include "convert/Batch.h"
#include "image/Picture.h"

#include <QImage>
#include <QMainWindow>
#include <QSize>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QScrollArea;
class QTabWidget;

namespace vantile {

class BackgroundRun;
class ResultPreview;
struct ResultSample;
class TDirectoryListBox;
class TDriveSupComboBox;
class TFicheApropos;
class TFicheDimensions;
class TFileListBox;
class TFilterComboBox;
class TForm2;

inline constexpr const char* kWindowCaption = "VANTILE Ver 3.1 Novembre 2003  Ardoval";
inline constexpr const char* kLargeImageQuestion =
    "ATTENTION : L'image fait plus de 8 Millions de pixels\n\rIl y a un risque important de "
    "bloquer l'ordinateur !\n\r        Etes vous sur de vouloir continuer ?";
inline constexpr const char* kSelectAllCaption = "Tout sélectionner";
inline constexpr const char* kClearAllCaption = "Tout désélectionner";
inline constexpr const char* kStopCaption = "Arrêter";
// The design's size: the window can be made no smaller.
inline constexpr QSize kMinimumWindowSize(685, 520);

class TForm1 : public QMainWindow, public BatchHost {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The dialogs the application made at start-up, shared with the window.
    void SetDialogs(TForm2* destination, TFicheDimensions* dimensions, TFicheApropos* about);
    // Every message box of the window and its dialogs goes through prompts.
    void SetPrompts(Prompts* prompts);
    void SetDescriber(FileDescriber describer) { describer_ = std::move(describer); }
    void SetModalRunner(ModalRunner run) { runModal_ = std::move(run); }

    // Event handlers.
    void FormCreate();
    void FileListBox1Click();
    void FileListBox1Change();
    void BtSelectionnerClick();
    void DirectoryListBox1Change();
    void BtDestinationClick();
    void BtExecuterClick();
    // Shows the run plan; the run starts when the user goes ahead.
    void BtPlanClick();
    // Lets the files being converted finish and starts no other.
    void BtArreterClick();
    void RadioGroup1Click();
    void BtChangeCompressionClick();
    void RadioGroup2Click();
    void BtChangeCompressionWebpClick();
    void RadioButton8Click();
    // The "Transformations" dialog on the settings; its values are kept with OK.
    void BtTransformationsClick();
    void Apropos1Click();
    void Quitter1Click();
    // "Préréglages": the choices saved under a name asked for, loaded back, or
    // all put back to the start state (the state kept at closing forgotten).
    void SavePresetClick();
    void LoadPresetNamed(const std::string& name);
    void ResetSettingsClick();

    // Shows the choices in the controls (the destination is left alone).
    void ShowSettings(const ConversionSettings& settings);
    // The window's state at closing, shown again at the next start.
    void SaveState();
    void RestoreState();

    // The settings as the controls show them now.
    const ConversionSettings& CurrentSettings();
    bool AutoOrientChecked() const;
    const OutputFormatRow* OtherFormatWithQuality() const;
    bool Running() const { return running_; }
    // How many files convert at once (by default as many as the command line).
    void SetRunJobs(int jobs) { runJobs_ = jobs; }
    // Opens a dropped folder, or the folder of a dropped file with the file selected.
    void OpenDropped(const QString& path);
    // The result preview's latest sample.
    const ResultSample& LatestResult() const;

    // BatchHost.
    bool BilinearChecked() override;
    ConversionSettings& Settings() override;
    int EntryCount() override;
    std::string EntryName(int index) override;
    bool EntrySelected(int index) override;
    std::filesystem::path SourceFolder() override;
    std::string FileMask() override;
    Prompts& GetPrompts() override { return *prompts_; }

    // Makes the file list read its folder again (new entries start unselected).
    void RereadFileList();
    void SetProgress(int position);
    void SetProgressRange(int files);
    void ShowSourceLabel(bool visible);
    void SetSourceLabel(const std::string& caption);
    TPicture& PreviewPicture() { return picture_; }
    // The preview picture has a new image: fit it into the panel and show it.
    void PreviewLoaded();

    // Left column.
    QFrame* Panel1;
    QLabel* StaticText1;
    TDriveSupComboBox* DriveSupComboBox1;
    TDirectoryListBox* DirectoryListBox1;
    QCheckBox* CheckSubfolders; // the run takes the sub-folders' files too
    TFileListBox* FileListBox1;
    TFilterComboBox* FilterComboBox1;
    QCheckBox* CheckBoxPrev;
    QLabel* LabelDim;
    QLabel* Label2;
    QLabel* LabelSelections;
    QPushButton* BtSelectionner;
    QPushButton* BtDestination;
    QPushButton* BtExecuter;
    QPushButton* BtPlan;       // the run plan before the run
    QPushButton* BtArreter;    // stops a run
    QCheckBox* CheckKeepGoing; // a failing file does not end the run
    QLabel* LabelSource;
    QLabel* Label3;
    QLabel* LabelDestination;
    // Right area.
    QWidget* Panel2;
    QFrame* PanelImage;
    QLabel* Image1;
    QCheckBox* CheckResult; // the preview shows the file as it will be written
    QLabel* LabelResult;    // the written file's size in pixels and bytes
    QGroupBox* GroupBox1;
    QScrollArea* ParametersArea; // holds GroupBox1
    QRadioButton* RadioButton4;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton7;
    QRadioButton* RadioButton6;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton8;
    // Sizes by scale: a percentage, the long edge or the short edge, each with
    // its value beside it.
    QRadioButton* RadioPercent;
    QRadioButton* RadioLongEdge;
    QRadioButton* RadioShortEdge;
    QSpinBox* SpinPercent;
    QSpinBox* SpinLongEdge;
    QSpinBox* SpinShortEdge;
    QCheckBox* CheckRatio;
    QCheckBox* CheckBox256;
    QCheckBox* CheckBoxBilin;
    // The interpolation's filter, enabled while CheckBoxBilin is ticked.
    QLabel* LabelFilter;
    QComboBox* ComboFilter;
    QCheckBox* CheckSharpen;    // a mild unsharp mask after a reduction
    QCheckBox* CheckAutoOrient; // turn photos upright from their EXIF orientation
    // JPEG outputs without the photos' EXIF, XMP and IPTC
    QCheckBox* CheckStripMetadata;
    QCheckBox* CheckNoEnlarge;
    QCheckBox* CheckFit;
    QCheckBox* CheckShrinkOnLoad;
    QLineEdit* EditNamePattern; // the output names' pattern
    // The crop or pad, turn, mirror, background, resolution and watermark;
    // under the formats, the ones that are active.
    QPushButton* BtTransformations;
    QLabel* LabelTransforms;
    QTabWidget* PageControl1;
    QWidget* PageStandard;
    QWidget* PageAutre;
    QGroupBox* RadioGroup1;
    QPushButton* BtChangeCompression;
    QGroupBox* RadioGroup2;
    // The other page's formats with a quality (WebP, AVIF, HEIC...): its
    // dialog, and lossless instead of a quality.
    QPushButton* BtChangeCompressionWebp;
    QCheckBox* CheckLossless;
    QProgressBar* ProgressBar1;
    QAction* Quitter1;
    QAction* Apropos1;
    QMenu* PresetsMenu;
    QMenu* LoadPresetMenu;
    QAction* SavePresetAction;
    QAction* ResetSettingsAction;

    QButtonGroup* SizeButtons;
    QButtonGroup* StandardFormats;
    QButtonGroup* OtherFormats;

signals:
    // A run ended (its end message and report were shown).
    void RunEnded();
    // The result preview shows a new sample (or its error).
    void ResultShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLeftColumn();
    void BuildRightArea();
    void BuildMenus();
    void Connect();
    // Runs a handler; an error it raises is shown in an error box.
    void Guarded(const std::function<void()>& handler);
    void ShowSelectionCount(int count);
    void ShowCustomSize();
    void ShowTransforms();
    // The exact box goes back to "Non" when the size has none or "Tenir dans
    // le cadre" is ticked.
    void SettleBox();
    void ShowDestination();
    void FillLoadPresetMenu();
    void SetConvertEnabled(bool enabled);
    void FitPreview();
    void HidePreview();
    void FitParametersHeight();
    void SetRunning(bool running);
    void StartRun(BatchStart start);
    void RunFinished();
    void ShowRunEnd(const RunEnd& end, const RunReport& report);
    // The result preview: asked again when a setting changes, shown when ready.
    // RequestResult asks with settings other than the window's (a dialog's
    // values not yet kept).
    void RefreshResult();
    void RequestResult(const ConversionSettings& settings);
    void ShowResult();

    ConversionSettings settings_;
    TPicture picture_;
    QImage previewImage_; // the loaded picture, at most screen-sized, for fitting
    QSize previewSize_;   // the loaded picture's own size
    QImage resultImage_;  // the file as written, read back
    QSize resultSize_;
    std::filesystem::path clickedFile_; // the file the result preview is made of
    BackgroundRun* run_ = nullptr;
    ResultPreview* result_ = nullptr;
    int runJobs_ = 1;
    bool runKeepGoing_ = false;
    BatchStart runStart_; // the run's settings and folders (its plan is the run's)
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_ = nullptr;
    FileDescriber describer_ = [this](const std::filesystem::path& path) {
        return DescribeWithHeaderProbes(path, AutoOrientChecked());
    };
    ModalRunner runModal_ = ExecModal;
    TForm2* destinationDialog_ = nullptr;
    TFicheDimensions* dimensionsDialog_ = nullptr;
    TFicheApropos* aboutBox_ = nullptr;
    QWidget* previewViewport_ = nullptr;

    bool selectAllNext_ = true; // the toggle mode: what BtSelectionner does next
    bool toggleUsed_ = false;
    bool convertEnabled_ = false;
    bool running_ = false;
    bool closeRequested_ = false;
    bool showingSettings_ = false; // choosing a format in code asks nothing
};

} // namespace vantile
