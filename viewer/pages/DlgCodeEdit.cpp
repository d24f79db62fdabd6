/*
 * Builds the program editor page from its layout and links it to the main window's render dialog.
 * OnInitDialog finds the editor, file list and folder tree; it makes an editor if the layout has
 * none, measures the line height, picks the starting folder and installs the key filters. Buttons
 * and Ctrl shortcuts both end in RunCommand. Parsing, opening and saving-as go to the render
 * dialog, while saving and skip marks are done here. Folder messages from the list and tree keep
 * m_folder in step, and the destructor writes it back to the layout for the next run.
 */
#include "viewer/pages/DlgCodeEdit.h"

#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/Paths.h"
#include "viewer/DlgRender.h"
#include "viewer/Language.h"
#include "viewer/RavikDlg.h"
#include "viewer/Styling.h"
#include "viewer/TextConv.h"
#include "viewer/layout/LayoutFile.h"
#include "viewer/layout/ShellList.h"

namespace ravik {
namespace {

// The command of a Ctrl shortcut of the page, or 0.
int ShortcutCommand(const QKeyEvent* event) {
  // Only Ctrl counts (Shift may come with it); Alt or Meta held with Ctrl gives no command, so
  // those keys keep their normal way.
  if (!(event->modifiers() & Qt::ControlModifier) || (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)))
    return 0;
  switch (event->key()) {
    case Qt::Key_G: return CDlgCodeEdit::kCmdParse;
    case Qt::Key_N: return CDlgCodeEdit::kCmdOpen;
    case Qt::Key_S: return CDlgCodeEdit::kCmdSave;
    case Qt::Key_Q: return CDlgCodeEdit::kCmdAddSkip;
    case Qt::Key_U: return CDlgCodeEdit::kCmdRemoveSkip;
    default: return 0;
  }
}

QString ExeFolder() { return QString::fromStdString(plat::ExeDir()); }

}  // namespace

CDlgCodeEdit::CDlgCodeEdit(QWidget* parent)
    : CDlgParams(new CLayoutProp(LanguageFlag() == 0 ? "dlg_codeedit_cn.dlgc" : "dlg_codeedit.dlgc"), parent) {
  suppressOkCancel = true;
}

CDlgCodeEdit::~CDlgCodeEdit() {
  // The folder shown is where the next run starts.
  if (IsCreated() && layout()) {
    CDlgCtrls& tree = layout()->FindCtrlByName(u"tree");
    // Written only when the layout's tree has a window and a folder was set, the same condition
    // under which OnInitDialog stored the default.
    if (tree.GetWnd() && !m_folder.isEmpty()) {
      tree.value = ToU16(m_folder);
      layout()->Save();
    }
  }
}

bool CDlgCodeEdit::OnInitDialog() {
  // The base builds the layout first, so the name lookups below find its controls.
  CDlgParams::OnInitDialog();
  m_main = CRavikDlg::Instance();
  // qobject_cast gives null for a name that is missing or of another type, so any of the three can
  // be null; only a missing editor is replaced.
  m_edit = qobject_cast<CXRichEdit*>(layout()->FindWndByName(u"richedit"));
  m_shellList = qobject_cast<CCustomShellList*>(layout()->FindWndByName(u"shelllist"));
  m_tree = qobject_cast<CShellTree*>(layout()->FindWndByName(u"tree"));
  if (!m_edit) {
    // Without its editor in the layout the page still edits programs: the
    // editor takes the room the layout's controls leave free.
    m_edit = new CXRichEdit(this);
    m_edit->setObjectName(QStringLiteral("richedit"));
    SetCtrlId(m_edit, kRichEditId);
    // resizeEvent repeats this placement because m_ownEditor is set.
    m_edit->setGeometry(FreeArea(m_edit));
    m_ownEditor = true;
    StyleDialogChildren(this);
  }
  if (m_tree) m_tree->ExpandRoot();

  // The line height: the distance between the tops of two lines of text.
  m_edit->setUndoRedoEnabled(false);
  m_edit->setPlainText(QStringLiteral("123\n234"));
  const QTextBlock first = m_edit->document()->firstBlock();
  m_lineHeight = m_edit->cursorRect(QTextCursor(first.next())).top() - m_edit->cursorRect(QTextCursor(first)).top();
  // A layout not yet done can give 0 or less; the font's line spacing stands in. For example, tops
  // at 4 and 20 give 16.
  if (m_lineHeight <= 0) m_lineHeight = m_edit->fontMetrics().lineSpacing();
  m_edit->setPlainText(QString());
  m_edit->setUndoRedoEnabled(true);
  // The page starts unmodified even though the measuring text changed the document.
  m_edit->document()->setModified(false);

  // The folder of the last run, or on a first start the sample programs
  // beside the executable; a folder that is gone gives way to the
  // executable's folder.
  CDlgCtrls& treeCtrl = layout()->FindCtrlByName(u"tree");
  // The value holds the folder the destructor saved on the last run.
  QString folder = FromU16(treeCtrl.value);
  if (folder.isEmpty()) {
    folder = QDir(ExeFolder()).filePath(QStringLiteral("samples"));
    if (treeCtrl.GetWnd()) treeCtrl.value = ToU16(folder);
  }
  // This check also covers the samples default, so a missing samples folder falls back to the
  // executable's folder.
  if (!QDir(folder).exists()) folder = ExeFolder();
  // A cleaned path lets ShowFolder compare folders by text.
  m_folder = QDir::cleanPath(folder);
  if (m_tree) m_tree->SelectPath(m_folder);
  if (m_shellList) m_shellList->DisplayFolder(m_folder);

  // Shortcuts act before the key takes its normal way.
  for (QWidget* w : {static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_shellList.data()),
                     static_cast<QWidget*>(m_tree.data())})
    if (w) w->installEventFilter(this);
  // The page filters its own key events too, not only those of its children.
  installEventFilter(this);

  // The editor's signal is passed on as the page's own textReady.
  connect(m_edit, &CXRichEdit::textReady, this, &CDlgCodeEdit::textReady);
  // With no render dialog the failure is dropped.
  connect(m_edit, &CXRichEdit::textFailed, this, [this] {
    if (CDlgRender* render = Render()) render->OnEditorOutOfMemory();
  });
  m_edit->setFocus();
  m_edit->moveCursor(QTextCursor::Start);
  m_edit->SetupGutter(m_lineHeight);
  return true;
}

void CDlgCodeEdit::resizeEvent(QResizeEvent* event) {
  CDlgParams::resizeEvent(event);
  // Only an editor made here follows the page's size; a layout editor is placed by the layout.
  if (m_ownEditor && m_edit) m_edit->setGeometry(FreeArea(m_edit));
}

QWidget* CDlgCodeEdit::GetMainWnd() const { return m_edit; }

// m_main is null before OnInitDialog, so every caller of Render must allow for null.
CDlgRender* CDlgCodeEdit::Render() const { return m_main ? m_main->render() : nullptr; }

bool CDlgCodeEdit::IsPreparing() const { return m_edit && m_edit->IsPreparing(); }

// ------------------------------------------------------------ messages

std::intptr_t CDlgCodeEdit::OnMessage(WndMsg& msg) {
  switch (msg.msg) {
    // wParam is the index of the list item activated.
    case WM_SHELL_ACTIVATE:
      return OpenListItem(static_cast<int>(msg.wParam));
    case WM_CHANGE_CURRENT_FOLDER:
      if (m_shellList) {
        // The tree follows the list; m_folder takes the tree's selection when there is one, else
        // the list's folder.
        if (m_tree) m_tree->SelectPath(m_shellList->currentFolder());
        m_folder = m_tree && !m_tree->GetSelectedPath().isEmpty() ? m_tree->GetSelectedPath()
                                                                   : m_shellList->currentFolder();
      }
      break;
    case WM_LBUTTONUP:
      // A click in the editor's line-number margin (wParam: the line, from 1).
      if (CDlgRender* render = Render()) render->HighlightBlock(static_cast<unsigned>(msg.wParam));
      break;
    default:
      break;
  }
  return CDlgParams::OnMessage(msg);
}

void CDlgCodeEdit::OnCommand(int id, int, QWidget*) {
  // Only ids 900 to 905 run; other commands are ignored.
  if (id >= kCmdParse && id <= kCmdRemoveSkip) RunCommand(id);
}

std::intptr_t CDlgCodeEdit::OnNotify(NmHdr* hdr) {
  if (hdr->code == TVN_SELCHANGEDW && hdr->idFrom == kTreeId && m_tree) {
    const QString path = m_tree->GetSelectedPath();
    // A path equal to m_folder, as after WM_CHANGE_CURRENT_FOLDER has set it, changes nothing.
    if (!path.isEmpty() && path != m_folder) ShowFolder(path);
    return 0;
  }
  return 0;  // NM_DBLCLK of the list: the list enters folders itself
}

void CDlgCodeEdit::ShowFolder(const QString& folder) {
  m_folder = QDir::cleanPath(folder);
  // The list is reloaded only when it shows another folder.
  if (m_shellList && m_shellList->currentFolder() != m_folder) m_shellList->DisplayFolder(m_folder);
}

std::intptr_t CDlgCodeEdit::OpenListItem(int index) {
  if (!m_shellList) return 0;
  const QString path = m_shellList->GetItemPath(index);
  // Folders and roots give 0, leaving the list to enter them itself.
  if (path.isEmpty() || IsFolderOrRoot(ToU16(path))) return 0;
  CDlgRender* render = Render();
  if (!render) return 0;
  render->OpenPath(path);
  return 1;
}

bool CDlgCodeEdit::eventFilter(QObject* watched, QEvent* event) {
  // For a page shortcut, ShortcutOverride is accepted so the window's own shortcut for those keys
  // does not fire. The KeyPress that follows then runs the command and is consumed, so the widget
  // never types the key.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (const int id = ShortcutCommand(key)) {
      // Claimed from the window's shortcuts, then acted on as a key press.
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        // Returning false lets the accepted override go on; the accept flag is what turns it into
        // a key press.
        return false;
      }
      RunCommand(id);
      return true;
    }
  }
  return CDlgParams::eventFilter(watched, event);
}

// ------------------------------------------------------------ commands

void CDlgCodeEdit::RunCommand(int id) {
  // Render may be null: each render command checks it, and Save checks it itself.
  CDlgRender* render = Render();
  switch (id) {
    case kCmdParse:
      if (render) render->ParseText(GetCodeText());
      break;
    case kCmdOpen:
      if (render) render->OnOpenNcFile();
      break;
    case kCmdSave:
      Save();
      break;
    case kCmdSaveAs:
      if (render) render->SaveAs(GetCodeText());
      break;
    case kCmdAddSkip:
      InsertSkipMarks();
      break;
    case kCmdRemoveSkip:
      RemoveSkipMarks();
      break;
    default:
      break;
  }
}

void CDlgCodeEdit::Save() {
  CDlgRender* render = Render();
  if (!render) return;
  QString path = render->currentPath();
  // The path is passed to SaveFile and, after a successful save, stored back as current and shown
  // in the title.
  if (!render->SaveFile(path, GetCodeText())) return;  // the edits stay marked unsaved
  render->setCurrentPath(path);
  SetModified(false);
  if (m_main) m_main->SetTitlePath(render->currentPath());
}

void CDlgCodeEdit::InsertSkipMarks() { ChangeSkipMarks(true); }
void CDlgCodeEdit::RemoveSkipMarks() { ChangeSkipMarks(false); }

void CDlgCodeEdit::ChangeSkipMarks(bool insert) {
  if (!m_edit || m_edit->isReadOnly()) return;  // a large text still on its way
  QTextDocument* doc = m_edit->document();
  const QTextCursor selection = m_edit->textCursor();
  const int first = doc->findBlock(selection.selectionStart()).blockNumber();
  const int last = doc->findBlock(selection.selectionEnd()).blockNumber();
  QTextCursor edit(doc);
  edit.beginEditBlock();  // one undo step
  QTextBlock block = doc->findBlockByNumber(first);
  QTextBlock end;
  for (int n = first; n <= last && block.isValid(); ++n, block = block.next()) {
    edit.setPosition(block.position());
    // Insertion always adds a slash, so "/N10" becomes "//N10"; removal takes one slash from each
    // line that starts with it.
    if (insert) edit.insertText(QStringLiteral("/"));
    else if (block.text().startsWith(QLatin1Char('/'))) edit.deleteChar();
    end = block;
  }
  edit.endEditBlock();
  // The caret goes to the end of the last line handled, which drops the selection.
  if (end.isValid()) {
    QTextCursor caret(end);
    caret.movePosition(QTextCursor::EndOfBlock);
    m_edit->setTextCursor(caret);
  }
}

// ------------------------------------------------------------ text

void CDlgCodeEdit::SetCodeText(const QString& text) { m_edit->SetCodeText(text); }

void CDlgCodeEdit::SetCodeTextLeftOut(const QString& text) { m_edit->SetCodeTextLeftOut(text); }

QString CDlgCodeEdit::GetCodeText() const { return m_edit->CodeText(); }

// A text still being prepared counts as unmodified.
bool CDlgCodeEdit::IsModified() const { return !m_edit->IsPreparing() && m_edit->document()->isModified(); }

void CDlgCodeEdit::SetModified(bool modified) { m_edit->document()->setModified(modified); }

void CDlgCodeEdit::ClearSelectedLine() {
  // -1 means no selected line.
  if (m_edit && m_edit->selectedLine() != -1) m_edit->SetSelectedLine(-1);
}

void CDlgCodeEdit::GoToLine(int scroll, int line) {
  QScrollBar* bar = m_edit->verticalScrollBar();
  // `scroll` is added to the current scroll position before the line is found.
  bar->setValue(bar->value() + scroll);
  QTextBlock block = m_edit->document()->findBlockByNumber(line < 0 ? 0 : line);
  if (!block.isValid()) block = m_edit->document()->lastBlock();
  m_edit->SetSelectedLine(block.blockNumber() + 1);
  QTextCursor cursor(block);
  // The whole block is selected, so the line shows as selected; ensureCursorVisible may scroll
  // again after the shift above.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  m_edit->setTextCursor(cursor);
  m_edit->ensureCursorVisible();
}

}  // namespace ravik
