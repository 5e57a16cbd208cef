/*
 * Builds the two list dialogs around a run on one shared base. The FileListDialog constructor
 * creates the list, summary and copy button; each derived constructor then adds its lines, calls
 * Finish to size the columns, fills in the summary and appends its own button row to the base's
 * layout. The copy button is created by the base but placed by the derived dialog. The plan dialog
 * ends in accept or reject, the report dialog only offers a way to close.
 */
#include "app/RunDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vantile {

namespace {

QString PathText(const std::filesystem::path& path) {
    return QFile::decodeName(path.c_str());
}

// fromStdString reads the bytes as UTF-8, which keeps accented letters whole; paths go through
// PathText instead, by Qt's rules for file names.
QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

FileListDialog::FileListDialog(const QString& title, const QStringList& columns, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    List = new QTreeWidget(this);
    List->setHeaderLabels(columns);
    List->setRootIsDecorated(false);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setAccessibleName(title);
    Summary = new QLabel(this);
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BtCopy = new QPushButton(QStringLiteral("&Copier"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and this one would then take
    // Enter whenever it had the focus.
    BtCopy->setAutoDefault(false);
    BtCopy->setToolTip(QStringLiteral("Copier toute la liste dans le presse-papiers"));
    connect(BtCopy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(Text()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Summary);
    layout->addWidget(List, 1);
    resize(760, 420);
}

void FileListDialog::AddLine(const QStringList& cells) {
    // Passing List as the parent appends the item and gives the tree ownership of it. The tooltips
    // show in full what a narrowed column cuts short.
    auto* item = new QTreeWidgetItem(List, cells);
    for (int column = 0; column < cells.size(); ++column)
        item->setToolTip(column, cells[column]);
}

void FileListDialog::Finish() {
    // The last column is left out of both loops because a tree view stretches it over the
    // remaining width. The others fit their contents up to 300 pixels: 480 becomes 300, 120 stays
    // 120.
    for (int column = 0; column + 1 < List->columnCount(); ++column)
        List->resizeColumnToContents(column);
    for (int column = 0; column + 1 < List->columnCount(); ++column)
        List->setColumnWidth(column, std::min(List->columnWidth(column), 300));
}

// Takes every row, selected or not, without the headers. Each line ends in a newline, the last one
// included, and an empty list gives an empty text.
QString FileListDialog::Text() const {
    QString text;
    for (int row = 0; row < List->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = List->topLevelItem(row);
        QStringList cells;
        for (int column = 0; column < List->columnCount(); ++column)
            cells << item->text(column);
        text += cells.join('\t') + '\n';
    }
    return text;
}

RunPlanDialog::RunPlanDialog(const RunPlan& plan, QWidget* parent)
    : FileListDialog(
          QString::fromUtf8(kPlanDialogTitle),
          {QStringLiteral("Fichier"), QStringLiteral("Sortie"), QStringLiteral("Action")}, parent) {
    int converted = 0;
    for (const PlannedFile& file : plan) {
        AddLine({PathText(file.source), PathText(file.output), Utf8(PlannedActionText(file))});
        converted += file.Converts() ? 1 : 0;
    }
    Finish();
    Summary->setText(QStringLiteral("%1 fichier(s) sélectionné(s), %2 à convertir, %3 laissé(s) "
                                    "de côté.")
                         .arg(plan.size())
                         .arg(converted)
                         .arg(static_cast<int>(plan.size()) - converted));
    auto* buttons = new QDialogButtonBox(this);
    // The action role triggers neither accepted nor rejected, so copying leaves the dialog open.
    buttons->addButton(BtCopy, QDialogButtonBox::ActionRole);
    BtRun = buttons->addButton(QStringLiteral("&Exécuter"), QDialogButtonBox::AcceptRole);
    BtCancel = buttons->addButton(QStringLiteral("&Annuler"), QDialogButtonBox::RejectRole);
    // Set explicitly because a button box shown in a dialog without a default button promotes its
    // first accept button, here BtRun.
    BtCancel->setDefault(true); // Enter never starts writing
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout()->addWidget(buttons);
}

RunReportDialog::RunReportDialog(const RunReport& report, QWidget* parent)
    : FileListDialog(QString::fromUtf8(kReportDialogTitle),
                     {QStringLiteral("Fichier"), QStringLiteral("Résultat")}, parent) {
    // Results and plan entries are paired by index, and the loop stops at the shorter list: 5
    // planned files with 3 results give 3 lines.
    for (size_t i = 0; i < report.results.size() && i < report.plan.size(); ++i)
        AddLine({PathText(report.plan[i].source), Utf8(OutcomeText(report.results[i]))});
    Finish();
    Summary->setText(Utf8(SummaryLine(report)));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(BtCopy, QDialogButtonBox::ActionRole);
    // With the reject role, closing by this button ends like Escape, so the dialog's result code
    // carries no choice.
    BtClose = buttons->addButton(QStringLiteral("&Fermer"), QDialogButtonBox::RejectRole);
    BtClose->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout()->addWidget(buttons);
}

} // namespace vantile
