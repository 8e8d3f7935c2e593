#include "ui/gridexport.h"

#include "data/clock.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/sheetwriter.h"
#include "ui/filedialog.h"
#include "ui/grid.h"
#include "ui/modal.h"
#include "ui/prompt.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTableView>

#include <algorithm>
#include <optional>
#include <limits>

namespace gridexport {
namespace {

const QString XlsxFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString CsvFilter = QStringLiteral("CSV 文件,UTF-8 (*.csv)");

QString caption()
{
    return QStringLiteral("导出到Excel");
}

// The folder the last export went to, for the next one in this session.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

QString startFolder()
{
    if (!lastFolder().isEmpty() && QDir(lastFolder()).exists())
        return lastFolder();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return folder;
}

// A name that ends in neither .xlsx nor .csv gets .xlsx: the file written is
// then always what its name says, and never one of the database's files.
QString withSuffix(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("csv"))
        return path;
    return path + QStringLiteral(".xlsx");
}

// The file as the system resolves it (links and "..": the same file under
// another spelling), by stat only: nothing is opened.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

// The SQLite file the grid's rows come from and the files SQLite keeps
// beside it: an export never replaces any of them.
bool isDatabaseFile(const QString &path, const Connection &connection)
{
    if (connection.engine() != Engine::Sqlite)
        return false;
    const QString database = resolved(connection.database().databaseName());
    const QString target = resolved(path);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        if (target == database + QLatin1String(suffix))
            return true;
    return false;
}

// The file dialog does not ask about replacing a file: the name it returns
// may still get its extension (withSuffix), so the question is asked here,
// about the name that will be written. Answering No, or a name that may not
// be written, shows the dialog again.
QString askPath(QWidget *window, const QString &title, const Connection &connection)
{
    QString folder = startFolder();
    QString name = proposedName(title);
    for (;;) {
        const auto dialog =
            filedialog::create(window, caption(), folder, XlsxFilter + QStringLiteral(";;") + CsvFilter);
        dialog->setObjectName(QStringLiteral("exportFileDialog"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->setDefaultSuffix(QStringLiteral("xlsx"));
        dialog->selectFile(name);
        QFileDialog *files = dialog.get();
        QObject::connect(files, &QFileDialog::filterSelected, files, [files](const QString &filter) {
            const bool csv = filter == CsvFilter;
            files->setDefaultSuffix(csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
        });
        if (modal::exec(files) != QDialog::Accepted || files->selectedFiles().isEmpty())
            return QString();
        QString path = withSuffix(files->selectedFiles().first());
        const QFileInfo info(path);
        folder = info.absolutePath();
        name = info.fileName();
        const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
        if (isDatabaseFile(path, connection)) {
            prompt::warn(window, QStringLiteral("%1 是数据库的文件,不能导出到这里。请换一个文件名。").arg(shown));
            continue;
        }
        if (info.isDir()) {
            prompt::warn(window, QStringLiteral("%1 是一个文件夹,不能导出到这里。请换一个文件名。").arg(shown));
            continue;
        }
        if (info.exists() &&
            !prompt::confirm(window, QStringLiteral("%1 已经存在。\n要替换它吗?").arg(shown), caption()))
            continue;
        lastFolder() = folder;
        return path;
    }
}

// Sheet names may not hold []:*?/\ in a workbook.
QString sheetName(QString name)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (QChar &c : name)
        if (forbidden.contains(c))
            c = u'_';
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

// The export's progress: modal to the window, shown at once, closed by
// the export itself (a bar that reaches its end must not close it early).
void setUpProgress(QProgressDialog &progress)
{
    progress.setObjectName(QStringLiteral("exportProgress"));
    progress.setWindowTitle(caption());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
}

void tellWritten(QWidget *window, qint64 written, const QString &path)
{
    prompt::ask(window,
                QStringLiteral("已导出 %1 行到\n%2").arg(QString::number(written), QDir::toNativeSeparators(path)),
                caption(), QMessageBox::Information, QMessageBox::Ok);
}

} // namespace

void attach(QTableView *view)
{
    if (view->findChild<QAction *>(QStringLiteral("exportAction"), Qt::FindDirectChildrenOnly))
        return;
    auto *action = new QAction(QStringLiteral("导出到Excel…"), view);
    action->setObjectName(QStringLiteral("exportAction"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    action->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(action);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    QObject::connect(action, &QAction::triggered, view, [view] { exportGrid(view); });
}

QList<DataSetExport::Column> shownColumns(const QTableView *view)
{
    QList<DataSetExport::Column> columns;
    const QHeaderView *header = view->horizontalHeader();
    const QAbstractItemModel *model = view->model();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        columns << DataSetExport::Column{logical, model->headerData(logical, Qt::Horizontal).toString()};
    }
    return columns;
}

QString proposedName(const QString &title)
{
    return (title.isEmpty() ? QStringLiteral("导出") : title) + QLatin1Char('_') +
           appclock::now().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".xlsx");
}

void exportGrid(QTableView *view)
{
    const QString title = view->window()->windowTitle();
    const QString sheet = view->accessibleName().isEmpty() ? title : view->accessibleName();
    exportGrid(view, title, sheet);
}

void exportGrid(QTableView *view, const QString &title, const QString &sheet, const MoreSheets &more)
{
    DataSetModel *model = grid::model(view);
    QWidget *window = view->window();
    if (!model || !model->dataSet()->isOpen()) {
        prompt::warn(window, QStringLiteral("没有可以导出的数据"));
        return;
    }
    const QString path = askPath(window, title, model->dataSet()->connection());
    if (path.isEmpty())
        return;

    QProgressDialog progress(QStringLiteral("正在准备导出…"), QStringLiteral("取消"), 0, 0, window);
    setUpProgress(progress);
    progress.show();
    progress.setValue(0);

    qint64 written = -1;
    std::optional<FileError> fileFailure;
    QString failure;
    try {
        DataSetExport rows(*model->dataSet(), shownColumns(view));
        const qint64 total = rows.count();
        // A bar counts in ints; a longer result is shown in proportion.
        const qint64 scale = total / std::numeric_limits<int>::max() + 1;
        progress.setMaximum(int(std::max<qint64>(1, total / scale)));
        const QString totalText = QString::number(total);
        SheetWriter writer(path);
        written = rows.write(writer, sheetName(sheet), [&](qint64 done) {
            progress.setLabelText(QStringLiteral("正在导出 %1 / %2 行…").arg(QString::number(done), totalText));
            progress.setValue(int(std::min(total, done) / scale));
            return !progress.wasCanceled();
        });
        if (written >= 0) {
            if (more)
                more(writer);
            writer.finish();
        } else {
            writer.abort();
        }
    } catch (const FileError &error) {
        // The file, not the database: shown as it is, naming the file.
        written = -1;
        fileFailure = error;
    } catch (const Failure &error) {
        // Reading the rows failed: the database's error, explained as
        // everywhere.
        written = -1;
        failure = error.message();
    }
    progress.close();
    if (fileFailure)
        prompt::showError(window, *fileFailure);
    else if (!failure.isEmpty())
        prompt::showError(window, failure);
    if (written < 0)
        return;
    tellWritten(window, written, path);
}

void exportRows(QWidget *window, const Connection &connection, const QString &title,
                const QList<SheetWriter::Column> &columns, qint64 count, const RowSource &row)
{
    if (count <= 0) {
        prompt::warn(window, QStringLiteral("没有可以导出的数据"));
        return;
    }
    const QString path = askPath(window, title, connection);
    if (path.isEmpty())
        return;
    QProgressDialog progress(QStringLiteral("正在导出…"), QStringLiteral("取消"), 0,
                             int(std::min<qint64>(count, 1 << 30)), window);
    setUpProgress(progress);
    qint64 written = 0;
    try {
        SheetWriter writer(path);
        writer.addSheet(sheetName(title), columns);
        for (; written < count; ++written) {
            if (written % DataSetExport::ProgressStep == 0) {
                progress.setValue(int(std::min<qint64>(written, 1 << 30)));
                if (progress.wasCanceled())
                    break;
            }
            writer.addRow(row(written));
        }
        if (written < count) {
            writer.abort();
            return;
        }
        writer.finish();
    } catch (const Failure &error) {
        progress.close();
        prompt::showError(window, error);
        return;
    }
    progress.close();
    tellWritten(window, written, path);
}

} // namespace gridexport
