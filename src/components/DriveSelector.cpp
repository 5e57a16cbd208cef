/*
 * Keeps a combo box of volumes in step with a folder list and a label. A user's pick goes through
 * ChooseDrive, which reads the volume's information and then either moves the folder list there or
 * restores the previous choice. A move made in the folder list comes back through FollowDirectory,
 * which updates the selection and the label but emits no Change. current_ holds the chosen mount
 * point, and SelectItem derives the visible row from it.
 */
#include "components/DriveSelector.h"

#include "components/FolderLists.h"
#include "components/Glyphs.h"
#include "components/QtPrompts.h"

#include <QDir>
#include <QFile>
#include <QLabel>

namespace vantile {

namespace {

constexpr int kMountPointRole = Qt::UserRole;

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

TDriveSupComboBox::TDriveSupComboBox(QWidget* parent, std::unique_ptr<VolumeSource> source)
    : QComboBox(parent),
      source_(source ? std::move(source) : std::make_unique<SystemVolumeSource>()) {
    setIconSize(QSize(16, 16));
    // The list must be filled first: the search for the volume holding the working directory looks
    // through volumes_.
    BuildList();
    if (const Volume* home = VolumeContaining(volumes_, PathBytes(QDir::currentPath())))
        current_ = home->mountPoint;
    SelectItem(current_);
    // activated is emitted for the user's picks only, so index changes made by SelectItem do not
    // come back through ChooseDrive.
    connect(this, &QComboBox::activated, this, [this](int index) {
        ChooseDrive(itemData(index, kMountPointRole).toString().toStdString());
    });
}

TDriveSupComboBox::~TDriveSupComboBox() = default;

void TDriveSupComboBox::SetDirList(TDirectoryListBox* dirList) {
    // Without this, a folder list that has been replaced would go on moving the selector.
    if (dirList_)
        disconnect(dirList_, nullptr, this, nullptr);
    dirList_ = dirList;
    if (!dirList_)
        return;
    connect(dirList_, &TDirectoryListBox::Change, this,
            [this] { FollowDirectory(dirList_->Directory()); });
    if (!dirList_->Directory().isEmpty())
        FollowDirectory(dirList_->Directory());
}

void TDriveSupComboBox::SetInfoDrive(QLabel* infoDrive) {
    infoDrive_ = infoDrive;
    if (!infoDrive_)
        return;
    const int index = IndexOf(current_);
    if (index >= 0)
        if (const std::optional<VolumeInfo> info = source_->ReadInfo(volumes_[index]))
            ShowInfo(*info);
}

void TDriveSupComboBox::SetTextCase(TextCase textCase) {
    textCase_ = textCase;
    BuildList();
}

void TDriveSupComboBox::BuildList() {
    // Refilling moves the current index by itself, as the first item added becomes current.
    // SelectItem sets the row again from current_ at the end.
    const QSignalBlocker quiet(this);
    clear();
    volumes_ = source_->ListVolumes();
    // Rows follow the order of volumes_, so an index from IndexOf is valid for both.
    for (const Volume& volume : volumes_) {
        const bool readable = source_->ReadInfo(volume).has_value();
        addItem(GlyphIcon(DriveGlyph(volume.kind)),
                QString::fromStdString(DriveItemText(volume, readable, textCase_)),
                QString::fromStdString(volume.mountPoint));
    }
    SelectItem(current_);
}

int TDriveSupComboBox::IndexOf(const std::optional<std::string>& mountPoint) const {
    if (!mountPoint)
        return -1;
    for (size_t i = 0; i < volumes_.size(); ++i)
        if (volumes_[i].mountPoint == *mountPoint)
            return static_cast<int>(i);
    return -1;
}

void TDriveSupComboBox::SelectItem(const std::optional<std::string>& mountPoint) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(IndexOf(mountPoint));
}

void TDriveSupComboBox::ChooseDrive(const std::optional<std::string>& mountPoint) {
    // A current volume absent from the last listing has no row (index -1), so choosing it again is
    // not skipped.
    if (mountPoint && current_ == mountPoint && currentIndex() >= 0)
        return;
    const std::optional<std::string> previous = current_;
    // Set before the folder list moves: its Change signal enters FollowDirectory, which returns
    // early when the volume is already current.
    current_ = mountPoint;
    SelectItem(current_);
    if (mountPoint) {
        const int index = IndexOf(mountPoint);
        const std::optional<VolumeInfo> info =
            index >= 0 ? source_->ReadInfo(volumes_[index]) : std::nullopt;
        if (info) {
            ShowInfo(*info);
            if (dirList_)
                dirList_->SetDirectory(QFile::decodeName(QByteArray::fromStdString(*mountPoint)));
        } else {
            const std::string warning = NotReadyMessage(*mountPoint);
            if (prompts_) {
                prompts_->Ask(MsgKind::Warning, warning, MsgButton::OK);
            } else {
                QtPrompts fallback(window());
                fallback.Ask(MsgKind::Warning, warning, MsgButton::OK);
            }
            current_ = previous;
            SelectItem(current_);
        }
    }
    // Also sent after a refusal and when no mount point is given, so a listener has to read
    // CurrentDrive().
    emit Change();
}

// The user walked the folder list onto another volume: show that one, quietly.
void TDriveSupComboBox::FollowDirectory(const QString& path) {
    const Volume* volume = VolumeContaining(volumes_, PathBytes(path));
    if (!volume || current_ == volume->mountPoint)
        return;
    current_ = volume->mountPoint;
    SelectItem(current_);
    // When the volume gives no information, the label keeps its earlier text.
    if (const std::optional<VolumeInfo> info = source_->ReadInfo(*volume))
        ShowInfo(*info);
}

void TDriveSupComboBox::ShowInfo(const VolumeInfo& info) {
    infoText_ = VolumeInfoText(info);
    if (infoDrive_)
        infoDrive_->setText(QString::fromStdString(infoText_));
}

} // namespace vantile
