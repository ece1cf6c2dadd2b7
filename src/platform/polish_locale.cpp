#include "platform/polish_locale.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

namespace pelorin {
namespace {

// Columns of Qt's file model; it formats sizes and dates in the session's locale (QLocale::system()).
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;
// The dialog's least size: the columns beside names of some 40 characters, on a 1024 by 768 screen.
constexpr int kDialogWidth = 860;
constexpr int kDialogHeight = 480;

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
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (qtPolish.load(QStringLiteral("qtbase_pl"), folder)) {
    QApplication::installTranslator(&qtPolish);
    return;
  }
  std::fprintf(
      stderr, "Brak polskich tłumaczeń Qt (qtbase_pl.qm) w %s: okna dialogowe Qt pokażą teksty angielskie.\n",
      folder.toUtf8().constData());
}

void polishFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setProxyModel(new LocaleColumns(&dialog));
  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (details == nullptr) return;
  // The size, type and date columns as wide as what they show, and a dialog wide enough for them
  // beside the names.
  for (const int column : {kSizeColumn, kTypeColumn, kDateColumn})
    details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  dialog.resize(std::max(dialog.width(), kDialogWidth), std::max(dialog.height(), kDialogHeight));
}

}  // namespace pelorin
