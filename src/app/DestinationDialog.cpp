/*
 * Lets the user choose a destination folder through linked drive, folder and file lists, or create
 * a new one. The constructor links the lists and connects the buttons; each showing then refreshes
 * them through FormShow. BitBtn3Click asks for a name through askName_, creates the folder and
 * reports failures through GetPrompts. After the dialog closes, ResultFolder gives the folder held
 * by the file list.
 */
#include "app/DestinationDialog.h"

#include "components/DriveSelector.h"
#include "components/FolderLists.h"
#include "components/Glyphs.h"
#include "components/QtPrompts.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vantile {

namespace {

// Runs its own modal box so that the button texts and a minimum width of 320 can be set. A
// cancelled box gives nullopt, which differs from an accepted empty text.
std::optional<QString> AskNameWithInputBox(QWidget* parent, const QString& caption,
                                           const QString& prompt) {
    QInputDialog box(parent);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(QString());
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Annuler"));
    box.resize(std::max(box.sizeHint().width(), 320), box.sizeHint().height());
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.textValue();
}

} // namespace

TForm2::TForm2(QWidget* parent, std::unique_ptr<VolumeSource> volumes) : QDialog(parent) {
    setWindowTitle(QStringLiteral("CHEMIN DE DESTINATION"));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    Panel1 = frame;

    DriveSupComboBox1 = new TDriveSupComboBox(Panel1, std::move(volumes));
    StaticText1 = new QLabel(Panel1);
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ignored makes the layout disregard the label's text width, so a long text can't widen the
    // dialog.
    StaticText1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    DirectoryListBox1 = new TDirectoryListBox(Panel1);
    FileListBox1 = new TFileListBox(Panel1);
    FileListBox1->setSelectionMode(QAbstractItemView::SingleSelection);

    DirectoryListBox1->SetFileList(FileListBox1);
    DriveSupComboBox1->SetInfoDrive(StaticText1);
    DirectoryListBox1->SetDirectory(QDir::currentPath());
    DriveSupComboBox1->SetDirList(DirectoryListBox1);

    BitBtn3 =
        new QPushButton(GlyphIcon(Glyph::NewFolder), QStringLiteral("Nouveau répertoire"), this);
    BitBtn1 = new QPushButton(GlyphIcon(Glyph::Ok), QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(GlyphIcon(Glyph::Cancel), QStringLiteral("Annuler"), this);

    auto* drive = new QHBoxLayout;
    drive->addWidget(DriveSupComboBox1, 3);
    drive->addWidget(StaticText1, 2);
    auto* lists = new QHBoxLayout;
    lists->addWidget(DirectoryListBox1, 1);
    lists->addWidget(FileListBox1, 1);
    auto* browse = new QVBoxLayout(Panel1);
    browse->addLayout(drive);
    browse->addLayout(lists, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn3);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1, 1);
    layout->addLayout(buttons);
    // Each side is the largest of the three sizes: a hint of 500 by 300 opens at 500 by 340.
    resize(QSize(338, 259).expandedTo(sizeHint()).expandedTo(QSize(460, 340)));

    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    askName_ = [this](const QString& caption, const QString& prompt) {
        return AskNameWithInputBox(this, caption, prompt);
    };
}

void TForm2::SetPrompts(Prompts* prompts) {
    prompts_ = prompts;
    DriveSupComboBox1->SetPrompts(prompts);
}

// A service given to SetPrompts comes first. Without one, a QtPrompts is made on first need and
// kept, so the returned reference stays valid for later calls.
Prompts& TForm2::GetPrompts() {
    if (prompts_)
        return *prompts_;
    if (!ownPrompts_)
        ownPrompts_ = std::make_unique<QtPrompts>(this);
    return *ownPrompts_;
}

QString TForm2::ResultFolder() const {
    return FileListBox1->Directory();
}

// The lists are refreshed before the base class handles the event. Qt also sends show events when
// a minimised window is restored, so this can run more than once per opening.
void TForm2::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

// What the folder holds may have changed since the dialog was last open.
void TForm2::FormShow() {
    DirectoryListBox1->Update();
    FileListBox1->Update();
}

void TForm2::BitBtn3Click() {
    QString base = DirectoryListBox1->Directory();
    // The root folder already ends with a slash; /home becomes /home/ so that the name can simply
    // be appended.
    if (!base.endsWith('/'))
        base += '/';
    const QString name = askName_(QStringLiteral("NOUVEAU REPERTOIRE"), base).value_or(QString());
    const QString folder = base + name;
    const std::string shown = folder.toStdString();
    std::error_code error;
    // With an error code, a failed check returns false instead of throwing, and the creation below
    // then reports the problem.
    if (std::filesystem::exists(ToPath(folder), error)) {
        GetPrompts().ShowError("Le répertoire !\r\n" + shown + "\n\r" +
                               " existe déja. Choisissez un nouveau");
        return;
    }
    // Only the last level is created: a name such as a/b fails when a doesn't exist. A folder that
    // appeared since the check also gives false.
    if (!std::filesystem::create_directory(ToPath(folder), error) || error) {
        GetPrompts().ShowError("Impossible de créer le répertoire !\r\n" + shown + "\n\r" +
                               "Vérifiez la validité du chemin.");
        return;
    }
    DirectoryListBox1->SetDirectory(folder);
    DirectoryListBox1->Update();
    // The callback is optional and runs only after a successful creation, once the list has moved
    // to the new folder.
    if (folderCreated_)
        folderCreated_();
}

} // namespace vantile
