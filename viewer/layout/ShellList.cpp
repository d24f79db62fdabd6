/*
 * Builds the viewer's file-browsing widgets: a flat list of one folder's subfolders and NC-type
 * files with a size column, a folder-only tree that keeps a requested folder in view while the
 * model fills in, and a tooltip helper. CCustomShellList wraps a QFileSystemModel in NcFileProxy,
 * which hides other files and every column past Size and formats sizes. Activating a row either
 * enters the folder or tells the parent by message. Column widths are refitted on resizes and when
 * the shown folder finishes loading. CShellTree holds the folder being revealed in m_revealing and
 * drops it once the user clicks, scrolls, types or moves the selection elsewhere.
 */
#include "viewer/layout/ShellList.h"

#include <QEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "viewer/Language.h"
#include "viewer/TextConv.h"
#include "viewer/layout/LayoutFile.h"
#include "viewer/layout/WinMsg.h"

namespace ravik {
namespace {

// Packs the message, its wParam and the sending widget into a WndMsg for SendToParent; the list
// uses it for its folder-change and activation notices.
void Notify(QWidget* from, unsigned message, std::uintptr_t wParam) {
  WndMsg m;
  m.msg = message;
  m.wParam = wParam;
  m.source = from;
  SendToParent(from, m);
}

}  // namespace

// A name with no dot counts as an NC file. Otherwise the text after the last dot, lower-cased,
// must be cnc, nc, txt, pim or pit. For example "Part.NC" and "README" pass, but "a.nc.bak" and
// "name." do not.
bool IsNcFileName(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return true;
  const QString ext = name.mid(dot + 1).toLower();
  return ext == QLatin1String("cnc") || ext == QLatin1String("nc") || ext == QLatin1String("txt") ||
         ext == QLatin1String("pim") || ext == QLatin1String("pit");
}

// ------------------------------------------------------------ filter

NcFileProxy::NcFileProxy(QFileSystemModel* source, QObject* parent) : QSortFilterProxyModel(parent), m_fs(source) {
  // The proxy filters through m_fs directly, so the source set here must be the model passed in.
  setSourceModel(source);
}

bool NcFileProxy::filterAcceptsRow(int row, const QModelIndex& parent) const {
  // filterAcceptsRow gets source rows and a source parent, so the row is looked up in m_fs.
  // Invalid indexes and folders are always kept, so navigation stays possible; only files are
  // filtered by name.
  const QModelIndex index = m_fs->index(row, 0, parent);
  if (!index.isValid() || m_fs->isDir(index)) return true;
  return IsNcFileName(m_fs->fileName(index));
}

// Of the file system model's columns, only Name (0) and Size (1) pass.
bool NcFileProxy::filterAcceptsColumn(int column, const QModelIndex&) const { return column < 2; }

// Below 1024 the exact count is shown in locale digits, singular only for 1. Otherwise the value
// is divided by 1024 once, then again while it is still 1024 or more, up to TiB. For example 1536
// gives 1.50 KiB and 5242880 gives 5.00 MiB. Sizes past 1024 TiB stay in TiB with a larger number.
QString FileSizeText(qint64 bytes) {
  if (bytes < 1024)
    return Tr(bytes == 1 ? QStringLiteral("%1 byte") : QStringLiteral("%1 bytes"), QStringLiteral("%1 字节"))
        .arg(QLocale::system().toString(bytes));
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  static const char16_t* const kUnitsCn[] = {u"千字节", u"兆字节", u"吉字节", u"太字节"};
  double v = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // unit < 3 caps the index at the last of the four unit names.
  while (v >= 1024.0 && unit < 3) {
    v /= 1024.0;
    ++unit;
  }
  // Two decimals, with the separator of the system locale.
  const QString number = QLocale::system().toString(v, 'f', 2);
  return number + QLatin1Char(' ') +
         Tr(QString::fromLatin1(kUnits[unit]), QString::fromUtf16(kUnitsCn[unit]));
}

// Size cells get FileSizeText, and folders get an empty cell instead of the model's own size text.
// All other roles and columns go to the base proxy.
QVariant NcFileProxy::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole && index.column() == 1) {
    const QModelIndex source = mapToSource(index);
    if (!source.isValid() || m_fs->isDir(source)) return QString();
    return FileSizeText(m_fs->size(source));
  }
  return QSortFilterProxyModel::data(index, role);
}

QVariant NcFileProxy::headerData(int section, Qt::Orientation orientation, int role) const {
  // Horizontal headers get their own labels. Size is aligned right like its numbers and Name left;
  // other requests go to the base.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return section == 0 ? Tr(QStringLiteral("Name"), QStringLiteral("名称")) : Tr(QStringLiteral("Size"), QStringLiteral("大小"));
  if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
    return int((section == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return QSortFilterProxyModel::headerData(section, orientation, role);
}

// ------------------------------------------------------------ shell list

CCustomShellList::CCustomShellList(QWidget* parent) : QTreeView(parent) {
  // The model lists folders, drives and files without . and .., read-only, and the proxy then
  // drops non-NC files. Tree behaviour is switched off so the view acts as a flat list of one
  // folder.
  m_fs = new QFileSystemModel(this);
  m_fs->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Drives);
  m_fs->setReadOnly(true);
  m_filter = new NcFileProxy(m_fs, this);
  setModel(m_filter);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(false);
  // Only rows directly under the shown folder are acted on. The row passed is the proxy's, which
  // is what DoDefault and GetItemPath expect.
  connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    if (index.parent() == rootIndex()) DoDefault(index.row());
  });
  connect(m_fs, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
    // The model loads folders in the background. When the shown folder has loaded, widths are
    // refitted, since the size hint depends on the loaded rows, and folderLoaded is emitted. The
    // path is cleaned to compare with m_folder as DisplayFolder stored it.
    if (!m_folder.isEmpty() && QDir::cleanPath(path) == m_folder) {
      OnSetColumns();
      emit folderLoaded(m_folder);
    }
  });
}

// setRootPath makes the model load the folder, and the view root becomes its proxy index. Rows can
// still arrive after this returns, so GetItemCount may grow until directoryLoaded.
void CCustomShellList::DisplayFolder(const QString& folder) {
  m_folder = QDir::cleanPath(folder);
  m_fs->setRootPath(m_folder);
  setRootIndex(m_filter->mapFromSource(m_fs->index(m_folder)));
  OnSetColumns();
}

int CCustomShellList::GetItemCount() const {
  // An empty m_folder means no folder was displayed yet, so zero is reported rather than the rows
  // of the model's top level.
  if (m_folder.isEmpty()) return 0;
  return m_filter->rowCount(rootIndex());
}

QString CCustomShellList::GetItemPath(int index) const {
  // index is a proxy row under the view root. An out-of-range index gives an empty path, which
  // DoDefault treats as failure.
  if (index < 0 || index >= GetItemCount()) return {};
  return m_fs->filePath(m_filter->mapToSource(m_filter->index(index, 0, rootIndex())));
}

// Compares each row's Name display text exactly, case included, and returns the first match or -1.
int CCustomShellList::FindItem(const QString& name) const {
  const int n = GetItemCount();
  for (int i = 0; i < n; ++i)
    if (m_filter->index(i, 0, rootIndex()).data().toString() == name) return i;
  return -1;
}

// A folder is entered in place and the parent is told the current folder changed (wParam 0). Any
// other row sends WM_SHELL_ACTIVATE with the row number. The index is fetched only after
// GetItemPath has checked the range.
bool CCustomShellList::DoDefault(int index) {
  const QString path = GetItemPath(index);
  if (path.isEmpty()) return false;
  if (m_fs->isDir(m_filter->mapToSource(m_filter->index(index, 0, rootIndex())))) {
    DisplayFolder(path);
    Notify(this, WM_CHANGE_CURRENT_FOLDER, 0);
    return true;
  }
  Notify(this, WM_SHELL_ACTIVATE, static_cast<std::uintptr_t>(index));
  return true;
}

void CCustomShellList::OnSetColumns() {
  // The factors are single-precision numbers; the products are not rounded
  // to single precision (200 x 0.7f lies just below 140).
  const double w = viewport()->width() - 20;
  // With a 300-pixel viewport, w is 280, giving 195 (280 x 0.7f lies just under 196) and 84 before
  // the size hint is considered.
  int name = static_cast<int>(w * static_cast<double>(0.7f));
  int size = static_cast<int>(w * static_cast<double>(0.3f));
  // A size is never cut while the view has room for it: the name column
  // gives way.
  const int need = m_folder.isEmpty() ? 0 : sizeHintForColumn(1);
  // The hint replaces the proportional size only when it is larger and still narrower than the
  // whole viewport. The name column then takes the rest of the full viewport width, without the
  // 20-pixel margin. With no folder the hint is 0, so the proportions stand.
  if (need > size && need < viewport()->width()) {
    size = need;
    name = std::max(0, viewport()->width() - size);
  }
  setColumnWidth(0, name);
  setColumnWidth(1, size);
}

void CCustomShellList::resizeEvent(QResizeEvent* event) {
  // The base handler runs first so the viewport already has its new width.
  QTreeView::resizeEvent(event);
  OnSetColumns();
}

bool CCustomShellList::viewportEvent(QEvent* event) {
  const bool result = QTreeView::viewportEvent(event);
  // The viewport can change width while the widget keeps its size, for example when a scrollbar
  // appears, so its resizes refit the columns too.
  if (event->type() == QEvent::Resize) OnSetColumns();
  return result;
}

// ------------------------------------------------------------ shell tree

CShellTree::CShellTree(QWidget* parent) : QTreeView(parent) {
  m_fs = new QFileSystemModel(this);
  // The model holds folders and drives only, from the file system root. Only the name column stays
  // visible, and there is no header.
  m_fs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  m_fs->setReadOnly(true);
  m_fs->setRootPath(QDir::rootPath());
  setModel(m_fs);
  for (int c = 1; c < m_fs->columnCount(); ++c) hideColumn(c);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The folders above the one being revealed fill in after it was selected
  // (loaded, then sorted in batches), each time moving it: it is revealed
  // again after each change until the user takes over the tree.
  auto again = [this] {
    // m_revealQueued merges a burst of model signals into one zero-delay Reveal. The flag is
    // cleared before the reveal, and m_revealing is checked again because the user may have taken
    // over in between.
    if (!m_revealing.isEmpty() && !m_revealQueued) {
      m_revealQueued = true;
      QTimer::singleShot(0, this, [this] {
        m_revealQueued = false;
        if (!m_revealing.isEmpty()) Reveal();
      });
    }
  };
  connect(m_fs, &QFileSystemModel::directoryLoaded, this, again);
  connect(m_fs, &QAbstractItemModel::rowsInserted, this, again);
  connect(m_fs, &QAbstractItemModel::layoutChanged, this, again);
  // Any scrollbar action ends the reveal, as mouse presses, the wheel and keys do below.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_revealing.clear(); });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    // A current row other than the revealed path was chosen by the user, so revealing stops;
    // Reveal's own setCurrentIndex keeps it. Every change is reported to the parent as a tree
    // selection-change notice carrying this widget's control id.
    if (!m_revealing.isEmpty() && m_fs->filePath(current) != m_revealing) m_revealing.clear();
    NmHdr hdr;
    hdr.hwndFrom = this;
    hdr.idFrom = CtrlId(this);
    hdr.code = TVN_SELCHANGEDW;
    NotifyParentOf(hdr);
  });
}

bool CShellTree::SelectPath(const QString& folder) {
  const QString path = QDir::cleanPath(folder);
  // When the cleaned path has no index in the model, false is returned and any earlier reveal is
  // left in place. Otherwise the path is stored and revealed at once, and again after later model
  // changes.
  if (!m_fs->index(path).isValid()) return false;
  m_revealing = path;
  Reveal();
  return true;
}

// Expands every ancestor so the row exists in the view. It makes the row current only when it is
// not already, so no repeated selection notice is sent, then centres it. A path that no longer
// resolves is skipped, but m_revealing is kept.
void CShellTree::Reveal() {
  const QModelIndex index = m_fs->index(m_revealing);
  if (!index.isValid()) return;
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) expand(p);
  if (currentIndex() != index) setCurrentIndex(index);
  scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void CShellTree::mousePressEvent(QMouseEvent* event) {
  // Cleared before the base handler runs, so a selection it causes is not undone by a queued
  // reveal.
  m_revealing.clear();
  QTreeView::mousePressEvent(event);
}

void CShellTree::wheelEvent(QWheelEvent* event) {
  m_revealing.clear();
  QTreeView::wheelEvent(event);
}

void CShellTree::keyPressEvent(QKeyEvent* event) {
  m_revealing.clear();
  QTreeView::keyPressEvent(event);
}

void CShellTree::showEvent(QShowEvent* event) {
  QTreeView::showEvent(event);
  // Each time the tree is shown, the current row, if any, is centred again.
  if (currentIndex().isValid()) scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
}

QString CShellTree::GetSelectedPath() const {
  const QModelIndex index = currentIndex();
  return index.isValid() ? m_fs->filePath(index) : QString();
}

void CShellTree::ExpandRoot() {
  // Expands the first row under the view's root; does nothing while the model has no rows there.
  const QModelIndex first = m_fs->index(0, 0, rootIndex());
  if (first.isValid()) expand(first);
}

// ------------------------------------------------------------ tooltip

CCustomTTCtrl::CCustomTTCtrl(QWidget* owner) : QObject(owner), m_owner(owner) {
  // With no owner, the filter is never installed and the helper stays inert.
  if (owner) owner->installEventFilter(this);
}

// Always returns true, and with withIcon false nothing is drawn. The image file is read again on
// each call.
bool CCustomTTCtrl::OnDrawIcon(QPainter& painter, const QRect& rect, bool withIcon) const {
  if (withIcon) {
    // The tip's icon from the file beside the executable, or, when it is
    // missing, a blue disc with a white "i" drawn in its place.
    const QPixmap image(FromU16(MakeExePath(u"tooltip_icon.png")));
    if (!image.isNull()) {
      painter.drawPixmap(rect, image);
      return true;
    }
    // save and restore leave the caller's painter state as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1E, 0x64, 0xC8));
    painter.drawEllipse(rect.adjusted(1, 1, -1, -1));
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("i"));
    painter.restore();
  }
  return true;
}

void CCustomTTCtrl::OnShow(const QWidget* under) {
  // The description depends only on the control id of the widget under the tip: ids 1 and 2 get
  // fixed texts, and any other id clears it.
  m_controlId = CtrlId(under);
  if (m_controlId == 1) m_description = QStringLiteral("OK Button description...");
  else if (m_controlId == 2) m_description = QStringLiteral("Cancel Button description...");
  else m_description.clear();
}

QString CCustomTTCtrl::TipText(const QString& tip) const {
  // An empty description leaves the tip as it is; otherwise the description follows on a new line.
  return m_description.isEmpty() ? tip : tip + QLatin1Char('\n') + m_description;
}

bool CCustomTTCtrl::eventFilter(QObject* watched, QEvent* event) {
  // Only the owner's tooltip events are handled; everything else passes on.
  if (watched != m_owner || event->type() != QEvent::ToolTip) return false;
  OnShow(m_owner);
  const QString tip = m_owner->toolTip();
  // When the owner has no tip text, any shown tip is hidden and the event is still consumed, so no
  // default tip appears.
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // A ToolTip event is a QHelpEvent, so the cast holds. The tip appears at the pointer's global
  // position.
  QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), TipText(tip), m_owner);
  return true;
}

}  // namespace ravik
