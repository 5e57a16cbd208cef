// The main window's controls and their arrangement.
#include "app/MainWindow.h"

#include "components/DriveSelector.h"
#include "components/FolderLists.h"
#include "components/Glyphs.h"
#include "image/Registry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace vantile {

namespace {

const QColor kLeftColumnColor(172, 210, 205);
// Fixed, so that only the right area gains width when the window grows. At the minimum window
// width of 685 it leaves at most 468 pixels there, the reason the parameters can scroll sideways.
constexpr int kLeftColumnWidth = 217;

// Gives a widget its own background colour. A plain widget or label paints no background of its
// own, so the auto-fill flag is needed as well as the colour. The palette is changed on a copy and
// set back, because palette() gives only a const reference. Set without a colour group, the colour
// holds for the active, inactive and disabled states alike.
void FillBackground(QWidget* widget, const QColor& color) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

// A label that may hold a long path: it never widens the column, and its
// tooltip carries the whole text.
QLabel* PathLabel(QWidget* parent, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // Ignored leaves the text's width out of the layout's reckoning, so the label takes whatever
    // width the column has.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The height comes from the font and not from the text, so the row is a full line high even
    // while the label is empty.
    label->setMinimumHeight(label->fontMetrics().height() + 6);
    // A folder name may hold characters that look like markup; as plain text they are shown as
    // they are instead of being interpreted.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* GlyphButton(QWidget* parent, Glyph glyph, const char* caption) {
    auto* button = new QPushButton(GlyphIcon(glyph), QString::fromUtf8(caption), parent);
    button->setIconSize(QSize(16, 16));
    return button;
}

// The caption tables hold UTF-8 bytes, accents included; they have to be decoded as such before Qt
// shows them.
QString Caption(const char* text) {
    return QString::fromUtf8(text);
}

// The filters of the interpolated resize, as the window lists them.
const std::pair<ResizeFilter, const char*> kFilterCaptions[] = {
    {ResizeFilter::Lanczos3, "Lanczos 3 (le plus fin)"},
    {ResizeFilter::Linear, "Bilinéaire"},
    {ResizeFilter::Classic, "Bilinéaire d'origine"},
};

} // namespace

// Makes the left column in three steps: the controls, their order in one vertical layout, then the
// links between the drive, folder, filter and file lists. Panel1 is made without a parent, so the
// caller has to place it in the window, which then owns it; the other controls are its children
// and go with it. No click handler is connected here.
void TForm1::BuildLeftColumn() {
    Panel1 = new QFrame;
    FillBackground(Panel1, kLeftColumnColor);
    Panel1->setFixedWidth(kLeftColumnWidth);

    StaticText1 = PathLabel(Panel1, Qt::AlignHCenter);
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    DriveSupComboBox1 = new TDriveSupComboBox(Panel1);
    DirectoryListBox1 = new TDirectoryListBox(Panel1);
    CheckSubfolders = new QCheckBox(QStringLiteral("Inclure les sous-dossiers"), Panel1);
    CheckSubfolders->setObjectName(QStringLiteral("CheckSubfolders"));
    CheckSubfolders->setAccessibleName(QStringLiteral(
        "Convertir aussi les images des sous-dossiers, chacune à sa place sous la destination"));
    FileListBox1 = new TFileListBox(Panel1);
    FilterComboBox1 = new TFilterComboBox(Panel1);
    CheckBoxPrev = new QCheckBox(QStringLiteral("Prévisualisation"), Panel1);

    LabelDim = new QLabel(Panel1);
    LabelDim->setTextFormat(Qt::PlainText);
    LabelDim->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Two text lines and a 4 pixel margin, whatever the text: with a line spacing of 16 the label
    // is 36 pixels high. A description of one line, two lines or none leaves the controls below
    // where they are.
    LabelDim->setFixedHeight(LabelDim->fontMetrics().lineSpacing() * 2 + 4);
    LabelDim->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label2 = new QLabel(QStringLiteral("Sélections "), Panel1);
    LabelSelections = new QLabel(QStringLiteral("0"), Panel1);
    QFont bold = LabelSelections->font();
    bold.setBold(true);
    LabelSelections->setFont(bold);

    BtSelectionner = GlyphButton(Panel1, Glyph::SelectAll, kSelectAllCaption);
    BtDestination = GlyphButton(Panel1, Glyph::Destination, "Destination des images   ");
    BtDestination->setLayoutDirection(Qt::RightToLeft); // the glyph on the right
    BtExecuter = GlyphButton(Panel1, Glyph::Run, "Executer les opérations");
    // The four action buttons start disabled, in step with convertEnabled_ and running_, which
    // start false. Code that enables one of them has to keep its flag and the button together.
    BtSelectionner->setEnabled(false);
    BtExecuter->setEnabled(false);
    BtPlan = new QPushButton(QStringLiteral("Voir le plan…"), Panel1);
    BtPlan->setObjectName(QStringLiteral("BtPlan"));
    BtPlan->setToolTip(QStringLiteral(
        "Chaque fichier sélectionné, son nom de sortie et ce qu'il deviendra, avant d'exécuter"));
    BtPlan->setEnabled(false);
    BtArreter = new QPushButton(Caption(kStopCaption), Panel1);
    BtArreter->setObjectName(QStringLiteral("BtArreter"));
    BtArreter->setToolTip(
        QStringLiteral("Finir les fichiers en cours et n'en commencer aucun autre"));
    BtArreter->setEnabled(false);
    CheckKeepGoing = new QCheckBox(QStringLiteral("Continuer après une erreur"), Panel1);
    CheckKeepGoing->setObjectName(QStringLiteral("CheckKeepGoing"));
    CheckKeepGoing->setAccessibleName(
        QStringLiteral("Un fichier en échec n'arrête pas les opérations"));

    Label3 = new QLabel(QStringLiteral("Envoyer les fichiers vers ..."), Panel1);
    LabelDestination = PathLabel(Panel1, Qt::AlignRight);
    // The label's own palette wins over the column colour it would otherwise inherit from Panel1.
    FillBackground(LabelDestination, QColor(0, 255, 255));
    LabelSource = PathLabel(Panel1, Qt::AlignRight);
    FillBackground(LabelSource, Qt::white);
    // sizePolicy() returns a copy, so the flag counts only once the policy is set back. Starting
    // from the label's present policy keeps the ignored width that PathLabel gave it.
    QSizePolicy keepPlace = LabelSource->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true); // showing it during a run moves nothing
    LabelSource->setSizePolicy(keepPlace);
    LabelSource->hide();

    auto* count = new QHBoxLayout;
    count->addWidget(Label2);
    count->addWidget(LabelSelections);
    count->addStretch();

    // Only the two lists get a stretch factor, both 1, so the height gained by a taller window is
    // shared equally between them and the other rows keep their own height.
    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    column->addWidget(StaticText1);
    column->addWidget(DriveSupComboBox1);
    column->addWidget(DirectoryListBox1, 1);
    column->addWidget(CheckSubfolders);
    column->addWidget(FileListBox1, 1);
    column->addWidget(FilterComboBox1);
    column->addWidget(CheckBoxPrev);
    column->addWidget(LabelDim);
    column->addLayout(count);
    column->addWidget(BtSelectionner);
    column->addSpacing(4);
    column->addWidget(BtDestination);
    column->addWidget(Label3);
    column->addWidget(LabelDestination);
    column->addSpacing(4);
    column->addWidget(CheckKeepGoing);
    column->addWidget(BtExecuter);
    auto* runButtons = new QHBoxLayout;
    runButtons->setSpacing(4);
    runButtons->addWidget(BtPlan, 1);
    runButtons->addWidget(BtArreter, 1);
    column->addLayout(runButtons);
    column->addWidget(LabelSource);

    // Names for screen readers, for controls whose caption is missing or says too little. The
    // table copies the pointers as they are now, so it must stay below the creation of each
    // control it lists: the members have no initial value and an earlier read would give a wild
    // pointer.
    const std::pair<QWidget*, const char*> names[] = {
        {StaticText1, "Lecteur courant"},
        {DriveSupComboBox1, "Lecteur"},
        {DirectoryListBox1, "Dossiers"},
        {FileListBox1, "Fichiers du dossier"},
        {FilterComboBox1, "Types d'images listés"},
        {CheckBoxPrev, "Prévisualiser le fichier cliqué"},
        {LabelDim, "Description du fichier cliqué"},
        {LabelSelections, "Nombre de fichiers sélectionnés"},
        {BtSelectionner, "Tout sélectionner ou tout désélectionner"},
        {BtDestination, "Choisir le dossier de destination"},
        {LabelDestination, "Dossier de destination"},
        {BtExecuter, "Executer les opérations"},
        {BtPlan, "Voir le plan des opérations"},
        {BtArreter, "Arrêter les opérations"},
        {LabelSource, "Fichier en cours de conversion"},
    };
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(Caption(name));

    // The folder list feeds the file list, the filter its mask, the drive
    // selector the folder list and the drive label.
    DirectoryListBox1->SetFileList(FileListBox1);
    // The filter's entries come from FilterLines() and are not written out here, so the list
    // follows whatever that function returns.
    QStringList filters;
    for (const std::string& line : FilterLines())
        filters << Caption(line.c_str());
    FilterComboBox1->SetFilters(filters);
    FilterComboBox1->SetFileList(FileListBox1);
    DriveSupComboBox1->SetInfoDrive(StaticText1);
    DriveSupComboBox1->SetDirList(DirectoryListBox1);
}

// Builds the right area from top to bottom: the result row, the preview panel, then the parameters
// in a scroll area. The size and format buttons are made from SizeChoiceTable() and
// OutputFormatTable(), and each button's id in its group is its enum value, so a checked id
// converts straight back to the choice. Panel2 has no parent yet; the caller places it.
void TForm1::BuildRightArea() {
    Panel2 = new QWidget;

    PanelImage = new QFrame(Panel2);
    PanelImage->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    PanelImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The preview is placed by hand inside this viewport, which clips it.
    previewViewport_ = new QWidget(PanelImage);
    auto* viewportLayout = new QVBoxLayout(PanelImage);
    viewportLayout->setContentsMargins(0, 0, 0, 0);
    viewportLayout->addWidget(previewViewport_);
    // Image1 belongs to no layout, so a new viewport size does not move or scale it by itself; the
    // filter lets eventFilter() see the viewport's events. It can be called from here on, while
    // this method is still building: adding Image1 to the viewport already sends a child event. It
    // must therefore not count on the members made further down.
    previewViewport_->installEventFilter(this);
    Image1 = new QLabel(previewViewport_);
    Image1->setAccessibleName(QStringLiteral("Prévisualisation"));
    Image1->hide();
    CheckResult = new QCheckBox(QStringLiteral("Aperçu du résultat"), Panel2);
    CheckResult->setObjectName(QStringLiteral("CheckResult"));
    CheckResult->setAccessibleName(
        QStringLiteral("Montrer le fichier cliqué tel qu'il sera écrit avec les réglages"));
    LabelResult = new QLabel(Panel2);
    LabelResult->setObjectName(QStringLiteral("LabelResult"));
    LabelResult->setTextFormat(Qt::PlainText);
    // The text's width is ignored, so a long result or error message cannot widen the window; the
    // label gets what CheckResult leaves of the row.
    LabelResult->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LabelResult->setAccessibleName(QStringLiteral("Taille du fichier écrit"));

    GroupBox1 = new QGroupBox(QStringLiteral("  Paramètres de conversion  "), Panel2);
    // The fixed vertical policy holds the group at its size hint, the same height
    // FitParametersHeight() gives the area around it.
    GroupBox1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    SizeButtons = new QButtonGroup(this);
    // Addresses of the members, in the order of the rows of SizeChoiceTable(): the loop below
    // fills them by position, so a row moved in the table has to move here too. The assertion ties
    // the length to the enum: ShortEdge has the value 10 and there are 11 entries.
    QRadioButton** sizeControls[] = {&RadioButton4, &RadioButton3,  &RadioButton7,  &RadioButton6,
                                     &RadioButton5, &RadioButton1,  &RadioButton2,  &RadioButton8,
                                     &RadioPercent, &RadioLongEdge, &RadioShortEdge};
    static_assert(std::size(sizeControls) == static_cast<size_t>(SizeChoice::ShortEdge) + 1);
    auto* sizes = new QGridLayout;
    sizes->setVerticalSpacing(2);
    int slot = 0;
    // The plain sizes fill a grid of four rows, column by column: slot 3 goes to row 3, column 0,
    // and slot 5 to row 1, column 1. The scale sizes are created here as well, since they share
    // the exclusive group, but are placed later.
    for (const SizeChoiceRow& row : SizeChoiceTable()) {
        // A reference to the member pointer itself, so the assignment below sets RadioButton4 and
        // the others, not a local copy.
        QRadioButton*& control = *sizeControls[slot];
        control = new QRadioButton(Caption(row.caption), GroupBox1);
        control->setObjectName(row.control);
        SizeButtons->addButton(control, static_cast<int>(row.choice));
        if (row.choice < SizeChoice::Percent) // the scale sizes go below, with their values
            sizes->addWidget(control, slot % 4, slot / 4);
        ++slot;
    }
    RadioButton4->setChecked(true);
    // The scale sizes under the others, each value beside its button.
    const struct {
        // Copied when the table is built, so the loop above must already have made the three scale
        // buttons.
        QRadioButton* button;
        // A reference to the member, which is still unset at this point; the loop below creates
        // the spin box and stores it through here. The table being const does not prevent that, as
        // only the reference is fixed.
        QSpinBox*& spin;
        // The starting values are read from a default ConversionSettings, so the controls and the
        // settings cannot start with different defaults.
        int minimum, maximum, value;
        const char* name;
        const char* suffix;
        const char* accessible;
    } values[] = {
        {RadioPercent, SpinPercent, kPercentMinimum, kPercentMaximum,
         ConversionSettings{}.SizePercent, "SpinPercent", " %",
         "Pourcentage de la taille de chaque image"},
        {RadioLongEdge, SpinLongEdge, 1, kCustomSideMaximum, ConversionSettings{}.LongEdge,
         "SpinLongEdge", " px", "Longueur du plus long côté, en pixels"},
        {RadioShortEdge, SpinShortEdge, 1, kCustomSideMaximum, ConversionSettings{}.ShortEdge,
         "SpinShortEdge", " px", "Longueur du plus court côté, en pixels"},
    };
    int cell = 0;
    for (const auto& v : values) {
        v.spin = new QSpinBox(GroupBox1);
        // The range has to come before the value: a new spin box accepts 0 to 99 and would cut a
        // larger side, 800 for instance, to 99.
        v.spin->setRange(v.minimum, v.maximum);
        v.spin->setValue(v.value);
        v.spin->setSuffix(QString::fromUtf8(v.suffix));
        v.spin->setObjectName(QString::fromUtf8(v.name));
        v.spin->setAccessibleName(QString::fromUtf8(v.accessible));
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(v.button);
        pair->addWidget(v.spin);
        pair->addStretch();
        // Two pairs to a row below the four rows of plain sizes: cells 0, 1 and 2 go to row 4
        // column 0, row 4 column 1 and row 5 column 0.
        sizes->addLayout(pair, 4 + cell / 2, cell % 2);
        ++cell;
    }
    // The transformations take the free place after the scale sizes: seen at
    // the design's size, and no row added.
    BtTransformations = new QPushButton(QStringLiteral("Transformations…"), GroupBox1);
    BtTransformations->setObjectName(QStringLiteral("BtTransformations"));
    BtTransformations->setAccessibleName(
        QStringLiteral("Cadre exact, rotation, miroir, couleur de fond, résolution et filigrane"));
    // After the loop cell is 3, which gives row 5, column 1, the place left beside the short edge.
    // A fourth scale size would push the button on to row 6.
    sizes->addWidget(BtTransformations, 4 + cell / 2, cell % 2, Qt::AlignLeft);
    // Active, its caption is bold with a mark: room for it now, so nothing moves then.
    QFont bold = BtTransformations->font();
    bold.setBold(true);
    // A real copy, taken before the font changes, because font() returns a reference to the
    // widget's current font.
    const QFont plain = BtTransformations->font();
    BtTransformations->setFont(bold);
    BtTransformations->setIcon(GlyphIcon(Glyph::Ok));
    // sizeHint() measures the button as it is now, bold and with its icon. It must be read before
    // the next two lines put the plain look back, or the room kept would be too small.
    BtTransformations->setMinimumSize(BtTransformations->sizeHint());
    BtTransformations->setIcon(QIcon());
    BtTransformations->setFont(plain);
    // Room for the longest custom size, so choosing one never widens the window.
    RadioButton8->setMinimumWidth(RadioButton8->sizeHint().width() +
                                  RadioButton8->fontMetrics().horizontalAdvance(
                                      QStringLiteral("  --> %1 x %1").arg(kCustomSideMaximum)));

    CheckRatio = new QCheckBox(QStringLiteral("Conserver les proportions"), GroupBox1);
    // The proportions, the EXIF rotation and the interpolation are ticked from the start; the
    // other option boxes start clear.
    CheckRatio->setChecked(true);
    CheckBox256 = new QCheckBox(QStringLiteral("Réduire à 256 couleurs optimisées"), GroupBox1);
    CheckAutoOrient = new QCheckBox(QStringLiteral("Rotation automatique (EXIF)"), GroupBox1);
    CheckAutoOrient->setObjectName(QStringLiteral("CheckAutoOrient"));
    CheckAutoOrient->setAccessibleName(
        QStringLiteral("Redresser les photos selon leur orientation EXIF"));
    CheckAutoOrient->setChecked(true);
    CheckStripMetadata = new QCheckBox(QStringLiteral("Supprimer les métadonnées"), GroupBox1);
    CheckStripMetadata->setObjectName(QStringLiteral("CheckStripMetadata"));
    CheckStripMetadata->setAccessibleName(
        QStringLiteral("Ne pas recopier les métadonnées EXIF, XMP et IPTC des photos"));
    CheckNoEnlarge = new QCheckBox(QStringLiteral("Ne jamais agrandir"), GroupBox1);
    CheckNoEnlarge->setObjectName(QStringLiteral("CheckNoEnlarge"));
    CheckNoEnlarge->setAccessibleName(
        QStringLiteral("Laisser à leur taille les images plus petites que la taille choisie"));
    CheckFit = new QCheckBox(QStringLiteral("Tenir dans le cadre"), GroupBox1);
    CheckFit->setObjectName(QStringLiteral("CheckFit"));
    CheckFit->setAccessibleName(
        QStringLiteral("Réduire l'image pour qu'elle tienne en largeur et en hauteur"));
    CheckShrinkOnLoad = new QCheckBox(QStringLiteral("Réduction rapide à la lecture"), GroupBox1);
    CheckShrinkOnLoad->setObjectName(QStringLiteral("CheckShrinkOnLoad"));
    CheckShrinkOnLoad->setAccessibleName(QStringLiteral(
        "Lire les photos JPEG directement à une taille réduite : plus rapide, un peu moins fin"));
    EditNamePattern = new QLineEdit(QString::fromUtf8(kDefaultNamePattern), GroupBox1);
    EditNamePattern->setObjectName(QStringLiteral("EditNamePattern"));
    EditNamePattern->setToolTip(
        QStringLiteral("{name} nom de la source, {suffix} suffixe de taille, {w} et {h} taille "
                       "produite, {n} numéro d'ordre ; l'extension du format suit toujours"));
    auto* nameLabel = new QLabel(QStringLiteral("Nom des fichiers :"), GroupBox1);
    // The caption has no "&", so the buddy adds no shortcut key; it ties the label to its field
    // for screen readers. LabelFilter is tied to ComboFilter in the same way.
    nameLabel->setBuddy(EditNamePattern);
    CheckBoxBilin = new QCheckBox(
        QStringLiteral(
            "Redimensionnement par interpolation bilinéaire ( Plus lent mais plus fin )"),
        GroupBox1);
    CheckBoxBilin->setChecked(true);
    ComboFilter = new QComboBox(GroupBox1);
    ComboFilter->setObjectName(QStringLiteral("ComboFilter"));
    ComboFilter->setAccessibleName(QStringLiteral("Filtre du redimensionnement interpolé"));
    // Each entry carries its ResizeFilter value as item data, so the filter can be read without
    // relying on the position in the list. The first entry added becomes the current one, which
    // makes Lanczos 3 the choice at the start.
    for (const auto& [filter, caption] : kFilterCaptions)
        ComboFilter->addItem(Caption(caption), static_cast<int>(filter));
    LabelFilter = new QLabel(QStringLiteral("Filtre"), GroupBox1);
    LabelFilter->setBuddy(ComboFilter);
    CheckSharpen = new QCheckBox(QStringLiteral("Accentuer après réduction"), GroupBox1);
    CheckSharpen->setObjectName(QStringLiteral("CheckSharpen"));
    CheckSharpen->setAccessibleName(
        QStringLiteral("Accentuer légèrement la netteté des images réduites"));

    PageControl1 = new QTabWidget(GroupBox1);
    PageControl1->setUsesScrollButtons(false); // both page names always in full
    PageStandard = new QWidget;
    PageAutre = new QWidget;
    RadioGroup1 = new QGroupBox(QStringLiteral(" Format d'image "), PageStandard);
    RadioGroup2 = new QGroupBox(PageAutre);
    // One exclusive group for each page: checking a format on one page leaves the other page's
    // choice alone, so there are always two checked formats and the current page has to be
    // considered too.
    StandardFormats = new QButtonGroup(this);
    OtherFormats = new QButtonGroup(this);
    auto* standardItems = new QVBoxLayout(RadioGroup1);
    auto* otherItems = new QGridLayout(RadioGroup2);
    int otherSlot = 0;
    for (const OutputFormatRow& row : OutputFormatTable()) {
        // The page name must match exactly; a row with any other name, even one spelled
        // differently, goes to the second page.
        const bool standard = QString::fromUtf8(row.page) == QStringLiteral("Standards");
        auto* item = new QRadioButton(Caption(row.caption), standard ? RadioGroup1 : RadioGroup2);
        (standard ? StandardFormats : OtherFormats)->addButton(item, static_cast<int>(row.format));
        if (standard) {
            standardItems->addWidget(item);
        } else {
            // Two rows, filled column by column: slot 3 goes to row 1, column 1. The grid grows
            // sideways with more formats, not downwards, which keeps the parameters low.
            otherItems->addWidget(item, otherSlot % 2, otherSlot / 2);
            ++otherSlot;
        }
    }
    standardItems->setSpacing(2);
    // first() needs a list that is not empty, so the format table must hold at least one row for
    // each page. The first row of each is its starting format.
    StandardFormats->buttons().first()->setChecked(true);
    OtherFormats->buttons().first()->setChecked(true);
    BtChangeCompression =
        new QPushButton(QStringLiteral("Changer la compression JPEG"), PageStandard);
    BtChangeCompression->setEnabled(false);
    auto* standardPage = new QVBoxLayout(PageStandard);
    standardPage->setContentsMargins(4, 4, 4, 4);
    standardPage->addWidget(RadioGroup1);
    standardPage->addWidget(BtChangeCompression);
    BtChangeCompressionWebp =
        new QPushButton(QStringLiteral("Changer la compression WebP"), PageAutre);
    BtChangeCompressionWebp->setObjectName(QStringLiteral("BtChangeCompressionWebp"));
    BtChangeCompressionWebp->setEnabled(false);
    CheckLossless = new QCheckBox(QStringLiteral("Sans perte"), PageAutre);
    CheckLossless->setObjectName(QStringLiteral("CheckLossless"));
    CheckLossless->setAccessibleName(QStringLiteral("Sans perte (WebP, AVIF, HEIC, JPEG XL)"));
    CheckLossless->setEnabled(false);
    // The button takes the page's width, as JPEG's does, so its caption is whole.
    auto* otherPage = new QVBoxLayout(PageAutre);
    otherPage->setContentsMargins(4, 4, 4, 4);
    otherPage->addWidget(RadioGroup2);
    otherPage->addWidget(BtChangeCompressionWebp);
    otherPage->addWidget(CheckLossless);
    // Takes up the free height, so the controls stay together at the top of the page.
    otherPage->addStretch();
    PageControl1->addTab(PageStandard, QStringLiteral("Standards"));
    PageControl1->addTab(PageAutre, QStringLiteral("Autres formats d'images"));

    LabelTransforms = new QLabel(GroupBox1);
    LabelTransforms->setObjectName(QStringLiteral("LabelTransforms"));
    LabelTransforms->setTextFormat(Qt::PlainText);
    // A long list is cut rather than widening the parameters; its tooltip has it whole.
    LabelTransforms->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // One line high even when no transformation is active, so the group's height stays the same
    // when the list appears or empties.
    LabelTransforms->setFixedHeight(LabelTransforms->fontMetrics().height());
    LabelTransforms->setAccessibleName(QStringLiteral("Transformations actives"));

    ProgressBar1 = new QProgressBar(GroupBox1);
    // A provisional range; the number of files is known only when there is a run, and
    // SetProgressRange() takes it then.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(ProgressBar1->fontMetrics().height());

    // The layouts made without a parent are adopted when they are added to another one; in the end
    // they all hang from the group's layout, which GroupBox1 owns.
    auto* options = new QVBoxLayout;
    options->setSpacing(2);
    options->addLayout(sizes);
    options->addSpacing(4);
    options->addWidget(CheckRatio);
    options->addWidget(CheckBox256);
    options->addWidget(CheckAutoOrient);
    options->addWidget(CheckStripMetadata);
    options->addWidget(CheckNoEnlarge);
    options->addWidget(CheckFit);
    options->addWidget(CheckShrinkOnLoad);
    options->addWidget(CheckSharpen);
    // The formats' pages leave room below them for the active transformations.
    auto* formatColumn = new QVBoxLayout;
    formatColumn->setSpacing(2);
    formatColumn->addWidget(PageControl1, 1);
    formatColumn->addWidget(LabelTransforms);
    auto* upper = new QHBoxLayout;
    upper->addLayout(options);
    // The stretch gives the formats any extra width, and the options keep the width their captions
    // need.
    upper->addLayout(formatColumn, 1);
    auto* group = new QVBoxLayout(GroupBox1);
    group->setSpacing(4);
    group->addLayout(upper);
    auto* interpolation = new QHBoxLayout;
    interpolation->addWidget(CheckBoxBilin);
    interpolation->addSpacing(8);
    interpolation->addWidget(LabelFilter);
    interpolation->addWidget(ComboFilter);
    interpolation->addStretch();
    group->addLayout(interpolation);
    auto* names = new QHBoxLayout;
    names->addWidget(nameLabel);
    names->addWidget(EditNamePattern, 1);
    group->addLayout(names);
    group->addWidget(ProgressBar1);

    PageControl1->setAccessibleName(QStringLiteral("Format de sortie"));
    ProgressBar1->setAccessibleName(QStringLiteral("Progression des opérations"));
    EditNamePattern->setAccessibleName(QStringLiteral("Nom des fichiers"));

    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(CheckResult);
    resultRow->addWidget(LabelResult, 1);
    // Narrower than the parameters need (down to the design's size), the
    // window scrolls them sideways instead of cutting their captions.
    ParametersArea = new QScrollArea(Panel2);
    // The scroll area takes GroupBox1 over from Panel2 and owns it from here. Its layout has to be
    // in place by now, as it is: Qt does not show a scrolled widget whose layout is added
    // afterwards.
    ParametersArea->setWidget(GroupBox1);
    // The group follows the area's width when there is room; below its minimum width it stops
    // shrinking and the horizontal bar appears.
    ParametersArea->setWidgetResizable(true);
    ParametersArea->setFrameShape(QFrame::NoFrame);
    ParametersArea->viewport()->setBackgroundRole(QPalette::Window);
    // The area is always given the group's full height, so there is nothing to scroll vertically.
    ParametersArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ParametersArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The bar takes height from the area when it shows. Watching its events lets eventFilter()
    // notice the change, on which the height worked out by FitParametersHeight() depends.
    ParametersArea->horizontalScrollBar()->installEventFilter(this);
    // Must follow the filling of GroupBox1 and the creation of the scroll area, as it reads the
    // size hint of the one and the bar of the other.
    FitParametersHeight();

    auto* area = new QVBoxLayout(Panel2);
    area->setContentsMargins(4, 4, 4, 4);
    area->setSpacing(2);
    area->addLayout(resultRow);
    // The preview alone has a stretch factor, so it takes all the height that the result row and
    // the parameters leave.
    area->addWidget(PanelImage, 1);
    area->addWidget(ParametersArea);
}

// The parameters' whole height, and the scroll bar's when it shows.
void TForm1::FitParametersHeight() {
    // With a group 300 pixels high and a bar of 15, the area is 315 high while the bar shows and
    // 300 otherwise. The first call comes before the window is shown, when isVisible() is false,
    // so the bar is not counted then and the height has to be worked out again once it appears.
    const QScrollBar* bar = ParametersArea->horizontalScrollBar();
    ParametersArea->setFixedHeight(GroupBox1->sizeHint().height() +
                                   (bar->isVisible() ? bar->sizeHint().height() : 0));
}

// Makes the menu bar's entries and keeps the actions in members, so that handlers can be connected
// to them elsewhere; nothing reacts to them yet.
void TForm1::BuildMenus() {
    // Each menu and item has its key: Alt+F, Alt+P, Alt+A, then the letter.
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&Fichier"));
    Quitter1 = fileMenu->addAction(QStringLiteral("&Quitter"));
    // The platform's own key for quitting, Ctrl+Q on many desktops. Where Qt defines none, as on
    // Windows, the item has just its menu letter.
    Quitter1->setShortcut(QKeySequence::Quit);
    PresetsMenu = menuBar()->addMenu(QStringLiteral("&Préréglages"));
    SavePresetAction = PresetsMenu->addAction(QStringLiteral("&Enregistrer les réglages sous…"));
    // Left empty here: its entries are the saved presets, which can change while the window is
    // open, so they are filled in separately by FillLoadPresetMenu().
    LoadPresetMenu = PresetsMenu->addMenu(QStringLiteral("&Charger"));
    PresetsMenu->addSeparator();
    ResetSettingsAction = PresetsMenu->addAction(QStringLiteral("&Réinitialiser les réglages"));
    // An action placed directly on the bar, not a menu, so a click or Alt+A triggers it at once.
    Apropos1 = menuBar()->addAction(QStringLiteral("&A propos"));
}

} // namespace vantile
