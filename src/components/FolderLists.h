// The folder tree list, the file list of one folder and the filter combo box
// that the main window and the destination dialog chain together: choosing a
// folder re-reads the bound file list, choosing a filter changes its mask.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QStringList>
#include <QTreeWidget>

#include <filesystem>

namespace vantile {

class TFileListBox;

// Folder paths travel in Qt as text and in the engine as std::filesystem::path;
// file names keep their bytes both ways.
std::filesystem::path ToPath(const QString& text);
QString FromPath(const std::filesystem::path& path);

// The folders from the root down to the current one, each opened, then the
// current folder's sub-folders. One click on any of them makes it current.
class TDirectoryListBox : public QTreeWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    // Makes path current (its nearest existing folder when it is gone), lists
    // it, points the bound file list at it, then signals Change.
    void SetDirectory(const QString& path);
    // Reads the current folder's sub-folders again.
    void Update();

    void SetFileList(TFileListBox* fileList) { fileList_ = fileList; }

signals:
    void Change();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Rebuild();

    QString directory_;
    QString pendingDirectory_; // the folder clicked, entered once the click is over
    TFileListBox* fileList_ = nullptr;
};

// The files of one folder that match a mask, sorted by name, with selection
// flags. Click is signalled once per user gesture that may change the
// selection (mouse release, navigation keys), never for changes made in code.
class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    void SetDirectory(const QString& path);
    // ';'-separated patterns; empty for every file.
    void SetMask(const QString& mask);
    QString Mask() const { return mask_; }
    // Reads the folder again; every entry starts unselected. Signals Change.
    void Update();

    int SelectedCount() const;
    bool EntrySelected(int index) const;
    QString EntryName(int index) const;
    // The name of the entry that has the focus, or empty.
    QString CurrentName() const;

signals:
    void Change();
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString directory_;
    QString mask_;
};

// Filters given as "description|mask"; the chosen one's mask goes to the
// bound file list, which reads its folder again.
class TFilterComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TFilterComboBox(QWidget* parent = nullptr);
    void SetFilters(const QStringList& filters);
    void SetFileList(TFileListBox* fileList);
    QString Mask() const;

private:
    void ApplyMask();

    QStringList masks_;
    TFileListBox* fileList_ = nullptr;
};

} // namespace vantile
