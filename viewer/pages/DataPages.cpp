/*
 * Implements the viewer's data pages, each a CDlgDataPage that fills a list from the G-code
 * library and writes edited cells back. Every library call goes through Library(), whose false
 * result means the library was busy. A page then defers its refresh, and OnLoaderEnded, tied to
 * the render dialog's loadFinished, refreshes a page that is visible or has a refresh pending. The
 * pages differ by the data kind they pass to Code_GetDataCount, Code_GetDataStr and Code_SetData:
 * 0 tool offsets, 1 work offsets, 2 the options value and 3 variables. The commands page reads a
 * separate command store instead. CommitCell is the shared path for an edited cell: parse it,
 * write it, read it back, or restore the previous text.
 */
#include "viewer/pages/DataPages.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <cmath>

#include "mod_gcode/export/Quillet.h"
#include "platform/Numbers.h"
#include "viewer/CommandStore.h"
#include "viewer/DlgRender.h"
#include "viewer/Language.h"
#include "viewer/Locks.h"
#include "viewer/RavikDlg.h"
#include "viewer/TextConv.h"
#include "viewer/UiSeam.h"
#include "viewer/layout/ListCtrls.h"

namespace ravik {
namespace {

// Converts the library's char16_t strings to QString.
QString LibText(const char16_t* s) { return FromU16(s); }

// The list that receives the rows of Code_ShowCodeRule.
QPointer<CListCtrlBase> g_ruleList;

// Callback for Code_ShowCodeRule. It receives no list, so its target is the global. Each call
// inserts a row at *index with the code name and puts the other five texts in columns 1 to 5. A
// destroyed list (the QPointer is null) or a failed insert drops the row.
void AppendCodeRuleRow(int* index, char16_t* codename, char16_t* codefunc, char16_t* group, char16_t* globalname,
                       char16_t* address, char16_t* movable) {
  CListCtrlBase* list = g_ruleList.data();
  if (!list || !index) return;
  const int row = list->InsertItem(*index, LibText(codename));
  if (row < 0) return;
  const char16_t* texts[5] = {codefunc, group, globalname, address, movable};
  for (int c = 0; c < 5; ++c) list->SetItemText(row, c + 1, LibText(texts[c]));
}

}  // namespace

// Accepts only text that is one complete finite number after trimming. The parser must use every
// character, so "1.5mm", "1 2" and an empty field fail, and so does a result that is infinite or
// NaN. value is left untouched on failure.
bool EditTextNumber(const QString& text, double& value) {
  const std::u16string t = ToU16(text.trimmed());
  if (t.empty()) return false;
  std::size_t used = 0;
  const double v = plat::ParseDouble(t, &used);
  if (used != t.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// ------------------------------------------------------------ common part

CDlgDataPage::CDlgDataPage(const char* english, const char* chinese, QWidget* parent)
    : CDlgParams(new CLayoutProp(LanguageFlag() == 0 ? chinese : english), parent) {
  suppressOkCancel = true;
}

bool CDlgDataPage::OnInitDialog() {
  // The loader is connected only after the base has built the dialog. With no main dialog or
  // render dialog, the page is never refreshed at load end.
  const bool result = CDlgParams::OnInitDialog();
  if (CRavikDlg* main = CRavikDlg::Instance())
    if (CDlgRender* render = main->render())
      connect(render, &CDlgRender::loadFinished, this, &CDlgDataPage::OnLoaderEnded);
  return result;
}

void CDlgDataPage::OnLoaderEnded() {
  // A hidden page is refreshed only when a refresh was deferred earlier.
  if (m_refreshPending || isVisible()) Refresh();
}

bool CDlgDataPage::Library(const std::function<void()>& call) { return WithLibrary(call); }

CListCtrlBase* CDlgDataPage::List(std::u16string_view name) const {
  // Returns the named layout control only if it is a list; returns null without a layout or for
  // any other control type.
  return layout() ? qobject_cast<CListCtrlBase*>(layout()->FindWndByName(name)) : nullptr;
}

void CDlgDataPage::ClearMainList() {
  // Row data of an extended list is dropped before its items. The remembered cell texts are
  // cleared too, so CommitCell cannot restore stale text.
  if (auto* ex = qobject_cast<CListCtrlEx*>(mainList())) ex->DeleteAllRowData();
  if (auto* list = qobject_cast<CListCtrlBase*>(mainList())) list->DeleteAllItems();
  m_shown.clear();
}

void CDlgDataPage::ShowCell(int row, int column, const QString& text) {
  auto* list = qobject_cast<CListCtrlBase*>(mainList());
  // The text is recorded only when the list accepted it, so m_shown, keyed by row and list column,
  // holds just what the cells display.
  if (!list || !list->SetItemText(row, column, text)) return;  // a column the list lacks
  m_shown[{row, column}] = text;
}

void CDlgDataPage::ReportBusy() {
  Ui().Message(this, QStringLiteral("Ravik"),
               LangText("EDIT_BUSY",
                        "The value was not changed: the program is still being simulated.\n"
                        "Edit it again when the simulation has ended."),
               UiSeam::Icon::Warning);
}

bool CDlgDataPage::CommitCell(unsigned kind, const WndMsg& msg, int dataColumns) {
  // wParam packs the row in its low word and the list column in its high word. List column 0 is
  // the row label, so the data column is the list column minus 1: an edit in list column 3 writes
  // data column 2.
  const int row = static_cast<int>(LoWord(msg.wParam));
  const int listColumn = static_cast<int>(HiWord(msg.wParam));
  int column = listColumn - 1;
  double value = 0.0;
  const bool isNumber = EditTextNumber(msg.text, value);
  bool written = false, busy = false;
  QString now;
  // Writes only a number in a data column. The row count is read in the same library call, so a
  // table that has shrunk since filling refuses the edit with no message.
  if (isNumber && column >= 0 && column < dataColumns) {
    busy = !Library([&] {
      int rows = 0, cols = 0;
      Code_GetDataCount(&kind, &rows, &cols);
      if (row >= rows) return;
      int r = row;
      Code_SetData(&kind, &r, &column, &value);
      // The cell then shows the value as the library formats it, not the typed text.
      now = LibText(Code_GetDataStr(&kind, &r, &column));
      written = true;
    });
  }
  if (written) {
    ShowCell(row, listColumn, now);
    return true;
  }
  // Nothing reached the library: the cell shows what it showed before.
  auto it = m_shown.find({row, listColumn});
  auto* list = qobject_cast<CListCtrlBase*>(mainList());
  if (list && !list->IsOwnerData()) list->SetItemText(row, listColumn, it != m_shown.end() ? it->second : QString());
  if (busy) {
    ReportBusy();
  } else if (!isNumber && column >= 0 && column < dataColumns) {
    // A text typed into a cell of the table that is not a number is refused
    // with its reason, as the options page refuses an increment.
    const QString kept = list && list->IsOwnerData() ? list->GetItemText(row, listColumn)
                         : it != m_shown.end()       ? it->second
                                                     : QString();
    // The warning quotes the trimmed typed text and the value the cell keeps.
    Ui().Message(this, QStringLiteral("Ravik"),
                 LangText("EDIT_NOT_NUMBER",
                          "The value \"%1\" is not one number, so it was not written.\nThe cell keeps %2.")
                     .arg(msg.text.trimmed(), kept),
                 UiSeam::Icon::Warning);
  }
  // True only when the library stored the value.
  return false;
}

// ------------------------------------------------------------ code rules

CDlgCodeTable::CDlgCodeTable(QWidget* parent) : CDlgDataPage("dlg_codetable.dlgc", "dlg_codetable_cn.dlgc", parent) {}

bool CDlgCodeTable::OnInitDialog() {
  const bool result = CDlgDataPage::OnInitDialog();
  // The rule list is registered once the dialog exists, and Refresh stores it again before each
  // fill.
  g_ruleList = qobject_cast<CListCtrlBase*>(mainList());
  return result;
}

void CDlgCodeTable::Refresh() {
  auto* list = qobject_cast<CListCtrlBase*>(mainList());
  if (!list) return;
  g_ruleList = list;
  // Clearing and filling run inside one library call, so on a busy library the old rows stay and
  // the refresh is deferred. Each rule arrives through AppendCodeRuleRow.
  bool filled = Library([&] {
    ClearMainList();
    Code_ShowCodeRule(&AppendCodeRuleRow);
  });
  if (filled) RefreshDone();
  else DeferRefresh();
}

// ------------------------------------------------------------ commands

CDlgCodeCommands::CDlgCodeCommands(QWidget* parent)
    : CDlgDataPage("dlg_codecmd.dlgc", "dlg_codecmd_cn.dlgc", parent) {}

void CDlgCodeCommands::Refresh() {
  auto* list = qobject_cast<CListCtrlBase*>(mainList());
  if (!list) return;
  // The store has its own lock: this never waits for the library.
  const std::size_t n = Commands().Size();
  // The list is virtual: only its row count is set, capped at INT32_MAX, and GetDispInfoText
  // supplies the cells. This refresh never defers.
  list->SetItemCount(n > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(n));
  RefreshDone();
}

bool CDlgCodeCommands::OnInitDialog() {
  const bool result = CDlgDataPage::OnInitDialog();
  FitLineColumn();
  return result;
}

void CDlgCodeCommands::resizeEvent(QResizeEvent* event) {
  CDlgDataPage::resizeEvent(event);  // the columns scale with the list
  // Runs after the base resize has rescaled the columns, so the minimum width wins.
  FitLineColumn();
}

// Widens the line-number column to fit a seven-digit number in the list's font, laid out as the
// style lays out a text cell, plus one pixel when the grid is shown. A column that is already
// wider is left alone.
void CDlgCodeCommands::FitLineColumn() {
  auto* list = qobject_cast<CListCtrlBase*>(mainList());
  if (!list || list->GetColumnCount() == 0) return;
  // The cell the list's style makes for the text, and the grid line.
  QStyleOptionViewItem option;
  option.initFrom(list);
  option.font = list->font();
  option.fontMetrics = QFontMetrics(option.font);
  option.features = QStyleOptionViewItem::HasDisplay;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.text = QStringLiteral("9999999");
  const int need = list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), list).width() +
                   (list->showGrid() ? 1 : 0);
  if (list->columnWidth(0) < need) list->setColumnWidth(0, need);
}

QString CDlgCodeCommands::CellText(int item, int column) {
  // Column 0 is the program line, column 1 the command kind's name, and columns 2 to 14 hold
  // values[0] to values[12]. Other columns, negative indexes and records the store cannot give
  // yield an empty cell.
  if (item < 0 || column < 0 || column > 14) return {};
  CommandRecord rec;
  if (!Commands().At(static_cast<std::size_t>(item), rec)) return {};
  // The record holds the line's index; the editor and the message list count
  // lines from 1. Records made by no program line (the set-up before the
  // first block, the end of the run) show no line.
  if (column == 0)
    return Commands().MadeByNoLine(static_cast<std::size_t>(item), rec)
               ? QString()
               : QString::number(static_cast<long long>(rec.line) + 1);
  if (column == 1) return QString::fromLatin1(CommandKindName(rec.kind));
  return FromU16(DoubleToWString(rec.values[column - 2]));
}

void CDlgCodeCommands::GetDispInfoText(NmLvDispInfo* info, std::intptr_t*) {
  // Only text requests are answered; the other parts of the request are left untouched.
  if (!(info->mask & LVIF_TEXT)) return;
  info->text = CellText(info->iItem, info->iSubItem);
}

// ------------------------------------------------------------ tool offsets

CDlgCodeOffset::CDlgCodeOffset(QWidget* parent)
    : CDlgDataPage("dlg_codeoffset.dlgc", "dlg_codeoffset_cn.dlgc", parent) {}

// Kind 0 table: each row is labelled with its index from 0, and its library columns go to list
// columns 1 onward. ShowCell drops texts for columns the list lacks, and only columns the list has
// are made editable. Focus moves to the list after a complete fill.
void CDlgCodeOffset::Refresh() {
  auto* list = qobject_cast<CListCtrlEx*>(mainList());
  if (!list) return;
  bool filled = Library([&] {
    ClearMainList();
    unsigned kind = 0;
    int rows = 0, cols = 0;
    Code_GetDataCount(&kind, &rows, &cols);
    for (int r = 0; r < rows; ++r) {
      const int item = list->InsertItem(r, FromU16(IntToWString(r)));
      for (int c = 0; c < cols; ++c) {
        int rr = r, cc = c;
        ShowCell(item, c + 1, LibText(Code_GetDataStr(&kind, &rr, &cc)));
      }
    }
    for (int c = 0; c < cols && c + 1 < list->GetColumnCount(); ++c) list->SetColumnEditable(c + 1);
  });
  if (!filled) {
    DeferRefresh();
    return;
  }
  RefreshDone();
  list->setFocus();
}

std::intptr_t CDlgCodeOffset::OnMessage(WndMsg& msg) {
  if (msg.msg == WM_LIST_EDIT && msg.number && msg.source == mainList()) {
    // If the count cannot be read, CommitCell's range check assumes 4 data columns.
    int rows = 0, cols = 4;
    Library([&] {
      unsigned kind = 0;
      Code_GetDataCount(&kind, &rows, &cols);
    });
    CommitCell(0, msg, cols);
  }
  // Every message, edited or not, also reaches the base handler.
  return CDlgDataPage::OnMessage(msg);
}

// ------------------------------------------------------------ work offsets

CDlgCodePartZero::CDlgCodePartZero(QWidget* parent)
    : CDlgDataPage("dlg_codepartzero.dlgc", "dlg_codepartzero_cn.dlgc", parent) {}

// Row 0 is labelled Ext and rows 1 to 6 are G54 to G59; any other row gets an empty label.
QString CDlgCodePartZero::RowName(int row) {
  static const char* const kNames[7] = {"Ext", "G54", "G55", "G56", "G57", "G58", "G59"};
  return row >= 0 && row < 7 ? QString::fromLatin1(kNames[row]) : QString();
}

void CDlgCodePartZero::Refresh() {
  auto* list = qobject_cast<CListCtrlEx*>(mainList());
  if (!list) return;
  bool filled = Library([&] {
    ClearMainList();
    unsigned kind = 1;
    int rows = 0, cols = 0;
    Code_GetDataCount(&kind, &rows, &cols);
    for (int r = 0; r < rows; ++r) {
      const int item = list->InsertItem(r, RowName(r));
      // Three data columns per row, shown in list columns 1 to 3.
      for (int c = 0; c < 3; ++c) {
        int rr = r, cc = c;
        ShowCell(item, c + 1, LibText(Code_GetDataStr(&kind, &rr, &cc)));
      }
    }
    for (int c = 1; c <= 3 && c < list->GetColumnCount(); ++c) list->SetColumnEditable(c);
  });
  if (filled) RefreshDone();
  else DeferRefresh();
}

std::intptr_t CDlgCodePartZero::OnMessage(WndMsg& msg) {
  // X, Y and Z of each row.
  if (msg.msg == WM_LIST_EDIT && msg.number && msg.source == mainList()) CommitCell(1, msg, 3);
  return CDlgDataPage::OnMessage(msg);
}

// ------------------------------------------------------------ options

CDlgCodeOptions::CDlgCodeOptions(QWidget* parent)
    : CDlgDataPage("dlg_codeoptions.dlgc", "dlg_codeoptions_cn.dlgc", parent) {}

CDlgCodeOptions::~CDlgCodeOptions() {
  // The choice holds for the next run.
  if (IsCreated() && layout()) layout()->Save();
}

bool CDlgCodeOptions::HasOptionControls() const {
  // Both controls must exist for the option to be read; without them the option value is 0.
  return layout() && layout()->FindWndByName(u"ignoredecimal") && layout()->FindWndByName(u"Leastinput");
}

// Returns 0 when the controls are missing or ignoredecimal is 1. Otherwise it returns the last
// accepted increment, or 0 if that text does not parse.
double CDlgCodeOptions::OptionValue() const {
  if (!HasOptionControls()) return 0.0;
  if (ValueNumber(layout()->FindCtrlByName(u"ignoredecimal").value) == 1.0) return 0.0;
  double v = 0.0;
  return EditTextNumber(m_acceptedIncrement, v) ? v : 0.0;
}

// Reads the typed text from the edit, or the stored control value when there is no edit. An
// accepted text becomes m_acceptedIncrement. A refused one is replaced in both the edit and the
// control value, and the reason is shown with the kept increment. For example, "0" and "-0.01"
// fail the above-0 test and "abc" fails the number test.
void CDlgCodeOptions::CheckIncrement() {
  if (!layout()) return;
  CDlgCtrls& ctrl = layout()->FindCtrlByName(u"Leastinput");
  auto* edit = qobject_cast<QLineEdit*>(ctrl.GetWnd());
  const QString text = edit ? edit->text() : FromU16(ctrl.value);
  double v = 0.0;
  QString reason;
  if (!EditTextNumber(text, v))
    reason = Tr(QStringLiteral("The increment \"%1\" is not one number."), QStringLiteral("增量“%1”不是一个数。")).arg(text);
  else if (!(v > 0.0))
    // 0 would put every coordinate without a decimal point at 0, a negative
    // increment would mirror it.
    reason = Tr(QStringLiteral("The increment must be above 0 (%1 was typed): coordinates written without a decimal "
                               "point are multiplied by it."),
                QStringLiteral("增量必须大于 0（输入的是 %1）：不带小数点的坐标值要乘以增量。"))
                 .arg(text.trimmed());
  if (reason.isEmpty()) {
    m_acceptedIncrement = text.trimmed();
    return;
  }
  if (edit) edit->setText(m_acceptedIncrement);
  ctrl.value = m_acceptedIncrement.toStdU16String();
  Ui().Message(this, QStringLiteral("Ravik"),
               reason + QLatin1Char('\n') +
                   Tr(QStringLiteral("The increment stays %1."), QStringLiteral("增量仍为 %1。")).arg(m_acceptedIncrement),
               UiSeam::Icon::Warning);
}

// The typed increment is checked only while it is in use. The option is then written as kind 2
// with row and column -1. A busy library leaves m_optionPending set. Returns true when the value
// was written.
bool CDlgCodeOptions::ApplyOption() {
  if (HasOptionControls() && ValueNumber(layout()->FindCtrlByName(u"ignoredecimal").value) != 1.0) CheckIncrement();
  double value = OptionValue();
  m_optionPending = !Library([&] {
    unsigned kind = 2;
    int row = -1, column = -1;
    Code_SetData(&kind, &row, &column, &value);
  });
  return !m_optionPending;
}

void CDlgCodeOptions::OnLoaderEnded() {
  // Replaces the base behaviour: this page only retries a pending option write at load end.
  if (m_optionPending) ApplyOption();
}

bool CDlgCodeOptions::OnInitDialog() {
  // The base result is ignored, and true is always returned.
  CDlgDataPage::OnInitDialog();
  // The saved increment, when it is one number above 0, is the one in use;
  // another text in the file (edited by hand) gives way to 0.001 without a
  // word, as the user did not type it here.
  double saved = 0.0;
  CDlgCtrls& increment = layout()->FindCtrlByName(u"Leastinput");
  const QString savedText = FromU16(increment.value).trimmed();
  if (EditTextNumber(savedText, saved) && saved > 0.0) {
    m_acceptedIncrement = savedText;
  } else if (auto* edit = qobject_cast<QLineEdit*>(increment.GetWnd())) {
    edit->setText(m_acceptedIncrement);
    increment.value = ToU16(m_acceptedIncrement);
  }
  // Runs after the saved text is settled, so the library gets the increment the field shows.
  ApplyOption();
  // The increment is not in use with calculator-type input, nor when the
  // layout lacks the choice between the two.
  if (!HasOptionControls() || ValueNumber(layout()->FindCtrlByName(u"ignoredecimal").value) == 1.0)
    if (QWidget* edit = layout()->FindWndByName(u"Leastinput")) edit->setEnabled(false);
  // A typed increment is used as soon as the edit is committed (Enter or
  // leaving the field), so the field never shows a value the library does
  // not use.
  if (auto* edit = qobject_cast<QLineEdit*>(layout()->FindWndByName(u"Leastinput")))
    connect(edit, &QLineEdit::editingFinished, this, [this] {
      ApplyOption();
      // The choice is written to the layout file at once as well.
      SaveChoice();
    });
  return true;
}

void CDlgCodeOptions::OnCommand(int id, int, QWidget*) {
  // Only the two choice commands act. kCmdIgnoreDecimal disables the increment field and
  // kCmdLeastInput enables it; the option is then applied and saved.
  if (id != kCmdIgnoreDecimal && id != kCmdLeastInput) return;
  if (QWidget* edit = layout()->FindWndByName(u"Leastinput")) edit->setEnabled(id == kCmdLeastInput);
  ApplyOption();
  SaveChoice();
}

void CDlgCodeOptions::SaveChoice() {
  // A layout that was not read whole is never written; the page's notice
  // says so already.
  if (!layout() || !layout()->IsComplete()) return;
  // On failure, why may receive the layout's reason; an empty reason gets a general text.
  std::string why;
  if (layout()->Save(&why)) {
    m_saveFailureTold = false;
    return;
  }
  // A failure is reported once until a save succeeds again, so repeated edits do not repeat the
  // warning.
  if (m_saveFailureTold) return;
  m_saveFailureTold = true;
  const QString reason = why.empty() ? Tr(QStringLiteral("a value cannot be written in the layout format"),
                                          QStringLiteral("有的值无法以布局格式写出"))
                                     : QString::fromStdString(why);
  Ui().Message(this, QStringLiteral("Ravik"),
               LangText("OPTIONS_NOT_SAVED",
                        "The choice could not be saved in the layout file %1: %2\n"
                        "It holds until the viewer closes; the next start uses the file as it is.")
                   .arg(FromU16(layout()->path()), reason),
               UiSeam::Icon::Warning);
}

// ------------------------------------------------------------ variables

namespace {

// One variable list of the page: its control name, control id, number of rows, and the variable
// number shown in its first row.
struct VariableList {
  const char16_t* name;
  int id;
  int items;
  int first;
};
// Rows of "list" that show a program's local variables (#0 to #33) rather
// than the table.
constexpr int kLocalRows = 34;
// Row i shows variable first + i, so "list" holds #0 to #999, list1 #4001 to #4130, list2 #5001 to
// #5104 and list3 #5201 to #5324. The ids run from 1010 to 1013 in order, and GetDispInfoText
// relies on that to find an entry as id - 1010.
constexpr VariableList kVariableLists[4] = {
    {u"list", 1010, 1000, 0}, {u"list1", 1011, 130, 4001}, {u"list2", 1012, 104, 5001}, {u"list3", 1013, 124, 5201}};

}  // namespace

CDlgCodeVariables::CDlgCodeVariables(QWidget* parent)
    : CDlgDataPage("dlg_codevariables.dlgc", "dlg_codevariables_cn.dlgc", parent) {}

// Maps a list id and row to a variable number, or to -1 for an unknown id or an out-of-range row.
// For example, id 1011 with row 2 gives 4003.
int CDlgCodeVariables::VariableNumber(int listId, int item) {
  for (const VariableList& l : kVariableLists)
    if (l.id == listId) return item >= 0 && item < l.items ? l.first + item : -1;
  return -1;
}

// Reads one variable's value text and type text with kind 3, column 0. n and column go by pointer,
// so both are set again before the second call to give it the same arguments. The slot in m_shown
// must already exist.
void CDlgCodeVariables::ReadOne(int listIndex, int item) {
  unsigned kind = 3;
  int n = kVariableLists[listIndex].first + item, column = 0;
  Shown& s = m_shown[listIndex][static_cast<std::size_t>(item)];
  s.value = LibText(Code_GetDataStr(&kind, &n, &column));
  n = kVariableLists[listIndex].first + item;
  column = 0;
  s.kind = LibText(Code_GetDataType(&kind, &n, &column));
}

// Sizes each cache to its list's row count, then reads every variable: 1358 reads, all inside the
// one library call Refresh makes.
void CDlgCodeVariables::ReadAll() {
  for (int l = 0; l < 4; ++l) {
    m_shown[l].assign(static_cast<std::size_t>(kVariableLists[l].items), Shown{});
    for (int i = 0; i < kVariableLists[l].items; ++i) ReadOne(l, i);
  }
}

// The lists are emptied and sized first, and their cells come from the cache through
// GetDispInfoText. They are repainted only after every value was read; a busy library defers the
// refresh instead.
void CDlgCodeVariables::Refresh() {
  for (const VariableList& l : kVariableLists) {
    auto* list = List(l.name);
    if (!list) continue;
    if (auto* ex = qobject_cast<CListCtrlEx*>(list)) ex->DeleteAllRowData();
    list->SetItemCount(l.items);
  }
  // Only the value column of "list" is editable.
  if (auto* list = qobject_cast<CListCtrlEx*>(mainList()); list && list->GetColumnCount() > 1) {
    list->SetColumnEditable(1);
    // #0 to #33 show the program's local variables, which a program sets for
    // itself: the table behind them is not what the rows show, so they are
    // not edited here.
    for (int row = 0; row < kLocalRows; ++row) list->SetRowReadOnly(row, true);
  }
  if (Library([&] { ReadAll(); })) {
    RefreshDone();
    for (const VariableList& l : kVariableLists)
      if (auto* list = List(l.name)) list->viewport()->update();
  } else {
    DeferRefresh();
  }
}

void CDlgCodeVariables::GetDispInfoText(NmLvDispInfo* info, std::intptr_t*) {
  if (!(info->mask & LVIF_TEXT)) return;
  // l is the list's position in kVariableLists, found from its id. An unknown id or an
  // out-of-range row leaves the text unset. Column 0 is the number with "#", 1 the value and 2 the
  // type; a row past the cache shows an empty cell.
  const int l = info->idFrom - 1010;
  const int n = VariableNumber(info->idFrom, info->iItem);
  if (l < 0 || l > 3 || n < 0) return;
  const auto& shown = m_shown[l];
  const std::size_t i = static_cast<std::size_t>(info->iItem);
  switch (info->iSubItem) {
    case 0: info->text = QStringLiteral("#") + FromU16(IntToWString(n)); break;
    case 1: info->text = i < shown.size() ? shown[i].value : QString(); break;
    case 2: info->text = i < shown.size() ? shown[i].kind : QString(); break;
    default: break;
  }
}

std::intptr_t CDlgCodeVariables::OnMessage(WndMsg& msg) {
  // Only "list" has an editor; its row is the variable number.
  if (msg.msg == WM_LIST_EDIT && msg.number && msg.source == mainList()) {
    const int item = static_cast<int>(LoWord(msg.wParam));
    // Rows below 34 are refused before CommitCell runs. The edit uses data kind 3 with one data
    // column, list column 1. After a write, only that variable is read back and the list
    // repainted.
    if (item >= kLocalRows && CommitCell(3, msg, 1) && item < kVariableLists[0].items) {
      // The cache is grown if no refresh has filled it yet, so ReadOne finds its slot.
      if (m_shown[0].size() < static_cast<std::size_t>(kVariableLists[0].items))
        m_shown[0].resize(static_cast<std::size_t>(kVariableLists[0].items));
      Library([&] { ReadOne(0, item); });
      if (QWidget* list = mainList()) static_cast<CListCtrlBase*>(list)->viewport()->update();
    }
  }
  return CDlgDataPage::OnMessage(msg);
}

}  // namespace ravik
