// The drive selector: a list of the machine's volumes, each with its kind's
// glyph. Choosing one switches the bound folder list to it and writes its
// name and identifier into the bound label; a volume that cannot be read is
// refused with a warning and the previous one is chosen again.
#pragma once

#include "components/SystemVolumes.h"

#include <QComboBox>
#include <QPointer>

#include <memory>
#include <optional>

class QLabel;

namespace vantile {

class Prompts;
class TDirectoryListBox;

class TDriveSupComboBox : public QComboBox {
    Q_OBJECT
public:
    // Reads the machine's volumes unless given another source.
    explicit TDriveSupComboBox(QWidget* parent = nullptr,
                               std::unique_ptr<VolumeSource> source = nullptr);
    ~TDriveSupComboBox() override;

    // The folder list follows the chosen volume, and the selector follows the
    // folder list when the user walks onto another volume.
    void SetDirList(TDirectoryListBox* dirList);
    void SetInfoDrive(QLabel* infoDrive);
    // The warning for a volume that is not ready goes through prompts.
    void SetPrompts(Prompts* prompts) { prompts_ = prompts; }
    void SetTextCase(TextCase textCase);
    TextCase GetTextCase() const { return textCase_; }

    // Lists the volumes again and selects the current one.
    void BuildList();
    // Chooses the volume mounted at mountPoint; nothing for none.
    void ChooseDrive(const std::optional<std::string>& mountPoint);

    // The mount point of the current volume, or nothing.
    const std::optional<std::string>& CurrentDrive() const { return current_; }
    const std::string& InfoText() const { return infoText_; }
    const std::vector<Volume>& Volumes() const { return volumes_; }

signals:
    void Change();

private:
    int IndexOf(const std::optional<std::string>& mountPoint) const;
    void SelectItem(const std::optional<std::string>& mountPoint);
    void FollowDirectory(const QString& path);
    void ShowInfo(const VolumeInfo& info);

    std::unique_ptr<VolumeSource> source_;
    std::vector<Volume> volumes_;
    std::optional<std::string> current_;
    std::string infoText_;
    TextCase textCase_ = TextCase::Lower;
    QPointer<TDirectoryListBox> dirList_;
    QPointer<QLabel> infoDrive_;
    Prompts* prompts_ = nullptr;
};

} // namespace vantile
