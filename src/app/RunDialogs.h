// The run's two lists: the plan shown before the run (each selected file, its
// output and what writing it would do), with the choice to go ahead or not,
// and the report shown after it (each file and its outcome), copyable.
#pragma once

#include "convert/PlanRunner.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vantile {

inline constexpr const char* kPlanDialogTitle = "Plan des opérations";
inline constexpr const char* kReportDialogTitle = "Rapport des opérations";

// A list of files in columns, its lines copyable as tab-separated text.
class FileListDialog : public QDialog {
    Q_OBJECT
public:
    QTreeWidget* List;
    QLabel* Summary;
    QPushButton* BtCopy;

    // The lines as text, one per file, columns separated by tabs.
    QString Text() const;

protected:
    FileListDialog(const QString& title, const QStringList& columns, QWidget* parent);
    void AddLine(const QStringList& cells);
    void Finish(); // columns sized once the lines are in
};

class RunPlanDialog : public FileListDialog {
    Q_OBJECT
public:
    RunPlanDialog(const RunPlan& plan, QWidget* parent = nullptr);
    QPushButton* BtRun;
    QPushButton* BtCancel;
};

class RunReportDialog : public FileListDialog {
    Q_OBJECT
public:
    RunReportDialog(const RunReport& report, QWidget* parent = nullptr);
    QPushButton* BtClose;
};

} // namespace vantile
