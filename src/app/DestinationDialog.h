// The destination dialog: the user browses to the folder that receives the
// converted files, and can make a new folder there. Created once and reused.
#pragma once

#include "components/SystemVolumes.h"
#include "platform/Prompts.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace vantile {

class TDirectoryListBox;
class TDriveSupComboBox;
class TFileListBox;

// Asks for a name (caption, prompt); nothing when the user cancels.
using NameAsker = std::function<std::optional<QString>(const QString&, const QString&)>;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr, std::unique_ptr<VolumeSource> volumes = nullptr);

    void SetPrompts(Prompts* prompts);
    void SetNameAsker(NameAsker asker) { askName_ = std::move(asker); }
    // Called after a folder was made, so the main window lists it too.
    void SetFolderCreated(std::function<void()> refresh) { folderCreated_ = std::move(refresh); }

    // The folder the user chose: that of the file list.
    QString ResultFolder() const;

    void FormShow();
    void BitBtn3Click();

    QWidget* Panel1;
    TDriveSupComboBox* DriveSupComboBox1;
    QLabel* StaticText1;
    TDirectoryListBox* DirectoryListBox1;
    TFileListBox* FileListBox1;
    QPushButton* BitBtn3;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Prompts& GetPrompts();

    Prompts* prompts_ = nullptr;
    std::unique_ptr<Prompts> ownPrompts_;
    NameAsker askName_;
    std::function<void()> folderCreated_;
};

} // namespace vantile
