/*
 * Fills a folder tree, a file list and a filter box, and passes each choice down the chain. A
 * click or Enter in the tree ends in TDirectoryListBox::SetDirectory, which rebuilds the tree, has
 * the bound file list read the new folder, then emits Change. A filter choice ends in ApplyMask,
 * which hands the mask to the file list and so makes it read its folder again. The tree and the
 * filter box hold the file list by plain pointer, so it must stay alive as long as it is bound.
 */
#include "components/FolderLists.h"

#include "components/Glyphs.h"
#include "image/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace vantile {

namespace {

constexpr int kPathRole = Qt::UserRole;

// The root already ends in a slash: "/" and "usr" give "/usr", not "//usr".
QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// An absolute, clean path to a folder that exists: the path itself or its
// nearest existing parent.
QString ExistingFolder(const QString& path) {
    QString folder =
        QDir::cleanPath(QFileInfo(path.isEmpty() ? QDir::currentPath() : path).absoluteFilePath());
    // The path is absolute here, so the climb ends at "/" at the latest. If /home/ann exists but
    // /home/ann/old does not, "/home/ann/old/trip" becomes "/home/ann"; the path of a file becomes
    // its folder.
    while (folder != "/" && !QFileInfo(folder).isDir())
        folder = QFileInfo(folder).path();
    return folder;
}

QTreeWidgetItem* FolderItem(const QString& name, const QString& path, Glyph glyph) {
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, kPathRole, path);
    item->setIcon(0, GlyphIcon(glyph));
    return item;
}

} // namespace

std::filesystem::path ToPath(const QString& text) {
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

QString FromPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(12);
    setUniformRowHeights(true);
    // Every listed folder is open or a leaf: no expand arrows.
    setStyleSheet(QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        pendingDirectory_ = item->data(0, kPathRole).toString();
    });
}

void TDirectoryListBox::SetDirectory(const QString& path) {
    directory_ = ExistingFolder(path);
    Rebuild();
    // The file list is moved before Change goes out, so a listener finds both lists on the same
    // folder.
    if (fileList_)
        fileList_->SetDirectory(directory_);
    emit Change();
}

// Refreshes the tree alone: the file list is not read again and Change is not sent.
void TDirectoryListBox::Update() {
    directory_ = ExistingFolder(directory_);
    Rebuild();
}

void TDirectoryListBox::Rebuild() {
    clear();
    auto* current = FolderItem("/", "/", Glyph::OpenFolder);
    addTopLevelItem(current);
    QString path = "/";
    // For "/home/ann" this chains "/", "/home" and "/home/ann", each a child of the one before,
    // and leaves current on the last. "/" has no parts, so the root item stays current and
    // receives the sub-folders.
    for (const QString& part : directory_.split('/', Qt::SkipEmptyParts)) {
        path = JoinPath(path, part);
        auto* item = FolderItem(part, path, Glyph::OpenFolder);
        current->addChild(item);
        current = item;
    }
    // Hidden folders stay hidden, as in the desktop's own file views.
    const QStringList children =
        QDir(directory_)
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : children)
        current->addChild(FolderItem(name, JoinPath(directory_, name), Glyph::ClosedFolder));
    // New items start collapsed and the user cannot expand them, so without this only the root
    // would show.
    expandAll();
    setCurrentItem(current);
    scrollToItem(current);
}

void TDirectoryListBox::mouseReleaseEvent(QMouseEvent* event) {
    // itemClicked sets the folder again during the base call. Clearing it first means that a
    // release which is not a click on an item enters nothing.
    pendingDirectory_.clear();
    QTreeWidget::mouseReleaseEvent(event);
    // The list is rebuilt only once the view has finished with the click.
    if (!pendingDirectory_.isEmpty())
        SetDirectory(std::exchange(pendingDirectory_, QString()));
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        // toString() makes a copy of the path, which is needed because Rebuild deletes the item it
        // came from.
        SetDirectory(currentItem()->data(0, kPathRole).toString());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
}

void TFileListBox::SetDirectory(const QString& path) {
    directory_ = path;
    Update();
}

void TFileListBox::SetMask(const QString& mask) {
    mask_ = mask;
    Update();
}

void TFileListBox::Update() {
    // The list is emptied even when no folder is set, and Change is still sent at the end.
    clear();
    if (!directory_.isEmpty()) {
        const QByteArray mask = mask_.toLatin1();
        const QStringList names =
            QDir(directory_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names) {
            const QByteArray bytes = QFile::encodeName(name);
            // An empty mask accepts the file without calling MatchesMask, which otherwise compares
            // the name in its file system bytes.
            if (mask.isEmpty() || MatchesMask(std::string_view(bytes.constData(), bytes.size()),
                                              std::string_view(mask.constData(), mask.size())))
                addItem(name);
        }
    }
    emit Change();
}

int TFileListBox::SelectedCount() const {
    return static_cast<int>(selectedItems().size());
}

bool TFileListBox::EntrySelected(int index) const {
    const QListWidgetItem* entry = item(index);
    // item() returns null for an index out of range, which then counts as not selected.
    return entry && entry->isSelected();
}

QString TFileListBox::EntryName(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? entry->text() : QString();
}

QString TFileListBox::CurrentName() const {
    return currentItem() ? currentItem()->text() : QString();
}

void TFileListBox::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    // Sent for every left release, even one that leaves the selection as it was.
    if (event->button() == Qt::LeftButton)
        emit Click();
}

void TFileListBox::keyPressEvent(QKeyEvent* event) {
    const int rowBefore = currentRow();
    const QModelIndexList selectionBefore = selectionModel()->selectedIndexes();
    QListWidget::keyPressEvent(event);
    // Both are compared because Ctrl with an arrow key can move the current row and leave the
    // selection alone, while Ctrl+Space can do the reverse.
    if (currentRow() != rowBefore || selectionModel()->selectedIndexes() != selectionBefore)
        emit Click();
}

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] { ApplyMask(); });
}

void TFilterComboBox::SetFilters(const QStringList& filters) {
    // The first addItem makes row 0 current, and its signal would run ApplyMask before that row's
    // mask is in masks_. With signals blocked, the mask is applied once, on the finished list.
    const QSignalBlocker quiet(this);
    clear();
    masks_.clear();
    for (const QString& filter : filters) {
        addItem(filter.section('|', 0, 0));
        // Everything after the first '|' is the mask: "Images|*.png;*.jpg" shows "Images" and
        // keeps "*.png;*.jpg". A filter without '|' gets an empty mask, which lists every file.
        masks_ << filter.section('|', 1);
    }
    setCurrentIndex(0);
    ApplyMask();
}

void TFilterComboBox::SetFileList(TFileListBox* fileList) {
    fileList_ = fileList;
    ApplyMask();
}

QString TFilterComboBox::Mask() const {
    const int index = currentIndex();
    // With no filters the index is -1 and the mask is empty.
    return index >= 0 && index < masks_.size() ? masks_[index] : QString();
}

void TFilterComboBox::ApplyMask() {
    if (fileList_)
        fileList_->SetMask(Mask());
}

} // namespace vantile
