#include "mod_gcode/instructions/RefReturn.h"

#include <cmath>

#include "mod_gcode/program/Block.h"
#include "mod_gcode/program/Program.h"
#include "mod_gcode/instructions/Transform.h"
#include "mod_gcode/export/LibraryState.h"
#include "platform/Numbers.h"

namespace quillet {

namespace {
// How near (mm) an intermediate point must be to the way to count as on it.
constexpr double kOnTheWay = 1e-9;
// How near (mm) the end of a return check must be to the reference point.
constexpr double kAtReference = 1e-6;
const CPathStyle& ReturnStyle() { return Lib().styles[kStyleRefReturn]; }
}  // namespace

void CGCInstructionReturnRefCheck::ApplyTransforms() {
  // The named axes go to the point given (an incremental word counts from
  // where the tool is); the others stay where the tool is.
  CGCCoord w = Words();
  const CPoint3d start = GetStartPoint();
  const CTransformChain* chain = Transforms();
  const CGCTransform* ref = chain ? chain->Find(CGCTransform::kRefPoint) : nullptr;
  CGCProgram* program = GetProgram();
  const CPoint3d offset = ref ? RefPointOffset(ref->Defining(), program, m_planeCode) : CPoint3d();
  CPoint3d end = start;
  for (int i = 0; i < 3; ++i) {
    if (!w.IsSpecified(i)) continue;
    end.At(i) = w.IsAbsolute(i) ? w.GetValue(i) + offset.At(i) : start.At(i) + w.GetValue(i);
  }
  w.SetPositionPoint(end);
  // Its record and the moves after it read the end point in the work system.
  for (int i = 0; i < 3; ++i)
    if (CGCWordRef word = w.GetWord(i); word && !(w.IsSpecified(i) && w.IsAbsolute(i)))
      word.SetValue(end.At(i) - offset.At(i));
  // The check: the named axes must be at the reference point.
  double a = 0, b = 0, h = 0;
  AskToolOffsets(program ? program->GetT() : 0, a, b, h);
  const CPoint3d reference = SwapForPlane(CPoint3d(0.0, 0.0, h), m_planeCode);
  for (int i = 0; i < 3; ++i)
    if (w.IsSpecified(i) && std::fabs(end.At(i) - reference.At(i)) > kAtReference) {
      if (m_block)
        m_block->AddMessage(u"Zero return check (G27) error: the axes it names do not end at the "
                            u"reference position");
      break;
    }
}

void CGCInstructionReturnRefCheck::BuildPath(CPathSink& sink) {
  sink.Add(sink.arena->MakeSegment(ReturnStyle(), GetStartPointInPlane(), GetEndPointInPlane()));
}

CGCInstructionReturnRef::~CGCInstructionReturnRef() { ClearMoves(); }

void CGCInstructionReturnRef::ClearMoves() {
  for (CGCInstruction* m : m_moves) CGCInstruction::Dispose(m);
  m_moves.clear();
}

CGCInstruction* CGCInstructionReturnRef::GetMove(int i) const {
  return i >= 0 && i < static_cast<int>(m_moves.size()) ? m_moves[static_cast<std::size_t>(i)] : nullptr;
}

void CGCInstructionReturnRef::AddMove(const CPoint3d& to) {
  CGCCoordN<3> words;
  CGCCoord view = words.View();
  const CPoint3d machine = SwapForPlane(to, m_planeCode);
  for (int i = 0; i < 3; ++i) view.ReplaceWord(i, CGCDimWordMM(machine.At(i), 1));
  CGCInstruction* move;
  if (CGCProgram* p = GetProgram()) move = p->MakeInstruction<CGCInstructionFromWords>(view, short{kKindRapid});
  else move = new CGCInstructionFromWords(view, kKindRapid);
  move->SetBlock(m_block);
  m_moves.push_back(move);
}

void CGCInstructionReturnRef::ApplyTransforms() {
  ClearMoves();
  m_direct = false;
  ApplyChain();
  m_intermediate = GetEndPoint();
  CGCCoord w = Words();
  const CPoint3d start = GetStartPoint();
  // An incremental intermediate point is measured from where the tool is.
  for (int i = 0; i < 3; ++i)
    if (w.IsSpecified(i) && !w.IsAbsolute(i)) m_intermediate.At(i) = start.At(i) + w.GetValue(i);
  double a = 0, b = 0, h = 0;
  CGCProgram* program = GetProgram();
  AskToolOffsets(program ? program->GetT() : 0, a, b, h);
  // Zero values return axis by axis when the intermediate point lies on
  // that way (G91 zeros: where the tool is). An absolute zero is the work
  // zero, which the tool passes on its way to the reference point.
  const CPoint3d target = SwapForPlane(CPoint3d(0.0, 0.0, h), m_planeCode);
  bool onTheWay = true;
  for (int i = 0; i < 3; ++i)
    if (w.IsSpecified(i) && std::fabs(m_intermediate.At(i) - start.At(i)) > kOnTheWay &&
        std::fabs(m_intermediate.At(i) - target.At(i)) > kOnTheWay)
      onTheWay = false;
  if (w.GetValue(0) == 0.0 && w.GetValue(1) == 0.0 && w.GetValue(2) == 0.0 && onTheWay) {
    // Axis by axis: each given axis goes straight to the reference point,
    // Z to the tool's length.
    CPoint3d p = start;
    for (int axis = 0; axis < 3; ++axis) {
      const int i = PlaneWordIndex(axis, m_planeCode);
      if (!w.IsSpecified(i)) continue;
      p.At(i) = target.At(i);
      AddMove(p);
    }
    w.SetPositionPoint(p);
    m_direct = true;
  } else {
    // The named axes end at the reference point; the others stay.
    CPoint3d end = start;
    for (int i = 0; i < 3; ++i)
      if (w.IsSpecified(i)) end.At(i) = 0.0;
    w.SetPositionPoint(end);
    AddMove(m_intermediate);
  }
  // For a G29 read in the lines that follow (the path build stores it again
  // in order).
  if (program) program->SetReferenceIntermediate(SwapForPlane(m_intermediate, m_planeCode), NamedAxes());
}

unsigned CGCInstructionReturnRef::NamedAxes() const {
  unsigned axes = 0;
  for (int i = 0; i < 3; ++i)
    if (Words().IsSpecified(i)) axes |= 1u << PlaneWordIndex(i, m_planeCode);
  return axes;
}

void CGCInstructionReturnRef::BuildPath(CPathSink& sink) {
  std::vector<CPoint3d> pts;
  pts.push_back(GetStartPointInPlane());
  if (m_direct) {
    for (CGCInstruction* m : m_moves) pts.push_back(m->GetEndPoint());
  } else {
    pts.push_back(SwapForPlane(m_intermediate, m_planeCode));
    pts.push_back(GetEndPointInPlane());
  }
  sink.Add(sink.arena->MakePolyline(ReturnStyle(), pts.data(), pts.size()));
  if (CGCProgram* p = GetProgram()) p->SetReferenceIntermediate(SwapForPlane(m_intermediate, m_planeCode), NamedAxes());
}

bool CGCInstructionReturnRef::Report() {
  for (CGCInstruction* m : m_moves) m->ReportCommand(kKindRapid, ReportLine(), ReportFeed());
  if (!m_direct) ReportCommand(m_kind, ReportLine(), ReportFeed());
  return true;
}

void CGCInstructionReturnFromRef::ApplyTransforms() {
  ApplyChain();
  // An incremental word counts from the intermediate point the tool passes,
  // not from the reference point where it stands.
  CGCProgram* p = GetProgram();
  if (!p) return;
  CGCCoord w = Words();
  const CPoint3d start = GetStartPoint();
  const CPoint3d mid = m_mid = SwapForPlane(p->ReferenceIntermediate(), m_planeCode);
  CPoint3d end = GetEndPoint();
  bool incremental = false;
  for (int i = 0; i < 3; ++i)
    if (w.IsSpecified(i) && !w.IsAbsolute(i)) {
      end.At(i) = mid.At(i) + (end.At(i) - start.At(i));
      incremental = true;
    }
  if (incremental) w.SetPositionPoint(end);
}

void CGCInstructionReturnFromRef::BuildPath(CPathSink& sink) {
  // The named axes pass the stored intermediate point; the others stay.
  CPoint3d mid = m_mid;
  const CPoint3d start = GetStartPoint();
  const CGCCoord w = Words();
  for (int i = 0; i < 3; ++i)
    if (!w.IsSpecified(i)) mid.At(i) = start.At(i);
  CPoint3d pts[3] = {GetStartPointInPlane(), SwapForPlane(mid, m_planeCode), GetEndPointInPlane()};
  sink.Add(sink.arena->MakePolyline(ReturnStyle(), pts, 3));
}

}  // namespace quillet
