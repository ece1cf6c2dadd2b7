#include "platform/polish_locale.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTreeView>

namespace pelorin {
namespace {

// The columns of Qt's file model that it formats in the session's locale (QLocale::system()).
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// Formats the size and date columns of Qt's file model in the default locale.
class LocaleColumns final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr ||
        (index.column() != kSizeColumn && index.column() != kDateColumn))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    // A folder shows no size, as in Qt's own model.
    if (index.column() == kSizeColumn)
      return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
    return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
  }
};

}  // namespace

void usePolishLocale() {
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  static QTranslator qtPolish;
  if (qtPolish.load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtPolish);
}

void polishFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setProxyModel(new LocaleColumns(&dialog));
  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (details == nullptr) return;
  // As wide as the widest size and date with the cell's margins and the sort arrow beside them.
  const QFontMetrics fm(details->font());
  const int margins = 2 * details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) +
                      details->header()->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, details) +
                      16;
  const QLocale locale;
  const QString widestSize = locale.formattedDataSize(qint64(999'990) * 1024 * 1024 * 1024);
  const QString widestDate =
      locale.toString(QDateTime(QDate(2020, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
  QHeaderView* header = details->header();
  header->resizeSection(
      kSizeColumn, std::max(header->sectionSize(kSizeColumn), fm.horizontalAdvance(widestSize) + margins));
  header->resizeSection(
      kDateColumn, std::max(header->sectionSize(kDateColumn), fm.horizontalAdvance(widestDate) + margins));
}

}  // namespace pelorin
