/*
 * Builds Qt's own non-native file dialog with an icon provider that picks icons and type names
 * from the directory flag and suffix alone, and one static provider serves every dialog made here.
 */
#include "ui/filedialog.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileInfo>

namespace filedialog {
namespace {

// Icons and type names from the name and the directory flag only (a stat,
// never an open).
class NameOnlyIconProvider : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo &info) const override
    {
        return QAbstractFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        // For example, the suffix "wal" gives "WAL 文件", and a name with no suffix gives "文件"
        // alone.
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
};

} // namespace

std::unique_ptr<QFileDialog> create(QWidget *parent, const QString &caption, const QString &folder,
                                    const QString &filter)
{
    // Static, so it outlives every dialog given its address.
    static NameOnlyIconProvider provider;
    auto dialog = std::make_unique<QFileDialog>(parent, caption, QDir::rootPath(), filter);
    // The provider is used only by Qt's own dialog widget, not by a native one.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog->setIconProvider(&provider);
    dialog->setDirectory(folder);
    return dialog;
}

} // namespace filedialog
