/*
 * Implements the transforms a chain applies to programmed points: polar coordinates, mirror,
 * scaling, rotation and the reference-point offset. Apply maps a point in place and, where needed,
 * rewrites the instruction's arc-centre or R words or marks its X and Y words specified. Most
 * transforms also have inverses (UnmapPoint, UnmapDisplacement) used to recover programmed values
 * from drawn ones. Each transform holds its own copy of the instruction that defined it and reads
 * its words for centres, factors and angles. The free functions at the end walk a whole chain,
 * first to last to map and last to first to unmap.
 */
#include "mod_gcode/instructions/Transform.h"

#include <algorithm>
#include <cmath>

#include "mod_gcode/text/MathUtil.h"
#include "mod_gcode/geometry/Panel.h"
#include "mod_gcode/program/Program.h"
#include "mod_gcode/export/LibraryState.h"

namespace quillet {

namespace {

// The defining instruction's X, Y, Z values (0 for absent words).
CPoint3d DefiningPoint(const CGCInstruction* d) {
  // Absent words read as 0, so a null instruction and one without axis words both give the origin.
  return d ? d->Words().GetValuePointOrZero() : CPoint3d();
}

// The same point in the axis order of a plane (the defining instruction
// keeps its words in the order of its own plane).
CPoint3d DefiningPointIn(const CGCInstruction* d, int planeCode) {
  if (!d) return CPoint3d();
  const short own = static_cast<short>(d->GetPlaneCode());
  // The first swap undoes the defining instruction's own plane order, the second applies the
  // requested plane's order.
  return SwapForPlane(SwapForPlane(DefiningPoint(d), own), static_cast<short>(planeCode));
}

// The centre of a rotation: the positions of its defining instruction's
// axis words (the programmed centre, scaled when it was programmed while
// scaling was on), in the axis order of a plane.
CPoint3d RotationCentreIn(const CGCInstruction* d, int planeCode) {
  if (!d) return CPoint3d();
  const short own = static_cast<short>(d->GetPlaneCode());
  // Uses word positions rather than values, so a centre programmed under scaling is the scaled
  // one.
  return SwapForPlane(SwapForPlane(d->Words().GetPositionPoint(), own), static_cast<short>(planeCode));
}

}  // namespace

CGCTransform::CGCTransform(short type, const CGCInstruction* defining) : m_type(type) {
  // The transform owns a CGCInstructionCopy built from the defining instruction through a shared
  // pointer; without a defining instruction it stays null.
  if (defining) m_defining = std::make_shared<CGCInstructionCopy>(*defining);
}

// Builds a new copy of the defining instruction instead of sharing the pointer, so the two
// transforms never share one object.
CGCTransform::CGCTransform(const CGCTransform& o)
    : m_defining(o.m_defining ? std::make_shared<CGCInstructionCopy>(*o.m_defining) : nullptr),
      m_type(o.m_type),
      m_flip(o.m_flip) {}

// Each transform is cloned; the reference count restarts at 0 for the new chain.
CTransformChain::CTransformChain(const CTransformChain& o) : m_count(0), m_refs(0) {
  for (int i = 0; i < o.m_count; ++i) m_items[m_count++] = o.m_items[i]->Clone();
}

void CTransformChain::Add(std::unique_ptr<CGCTransform> t) {
  // A null transform, or one beyond kMax, is dropped and destroyed when t goes out of scope.
  if (m_count < kMax && t) m_items[m_count++] = std::move(t);
}

// The first match in chain order wins; null when no transform has the type.
CGCTransform* CTransformChain::Find(short type) const {
  for (int i = 0; i < m_count; ++i)
    if (m_items[i]->IsType(type)) return m_items[i].get();
  return nullptr;
}

namespace {
bool MirroredView(int planeCode) { return planeCode == kPlaneZX || planeCode == kPlaneYZ; }
}  // namespace

// In the ZX and YZ planes radius and angle swap places: in XY the radius is index 0, in ZX it is
// index 1.
int PolarRadiusIndex(int planeCode) { return MirroredView(planeCode) ? 1 : 0; }
int PolarAngleIndex(int planeCode) { return MirroredView(planeCode) ? 0 : 1; }

// Example in XY: r = 10, a = pi/2 gives (0, 10, 0); the third coordinate stays 0.
CPoint3d PolarPoint(double r, double a, int planeCode) {
  CPoint3d p;
  p.At(PolarRadiusIndex(planeCode)) = r * std::cos(a);
  p.At(PolarAngleIndex(planeCode)) = r * std::sin(a);
  return p;
}

int PolarAngleAxis(int planeCode) { return PlaneWordIndex(PolarAngleIndex(planeCode), planeCode); }

void CGCTransformPolar::Apply(CGCInstruction& instr, CPoint3d& point, int planeCode, CGCInstruction*) {
  // The angle is programmed in degrees; point (10, 90) in XY becomes about (0, 10). Z keeps its
  // value.
  const CPoint3d p = PolarPoint(point.At(PolarRadiusIndex(planeCode)), DegToRad(point.At(PolarAngleIndex(planeCode))),
                                planeCode);
  point.x = p.x;
  point.y = p.y;
  // Both plane words are marked specified, since the converted point generally changes both axes
  // even when only one was programmed.
  if (CGCWordRef w = instr.GetWord(0)) w.MarkSpecified();
  if (CGCWordRef w = instr.GetWord(1)) w.MarkSpecified();
}

void CGCTransformPolar::UnmapPoint(CPoint3d& p, int planeCode) const {
  const double along = p.At(PolarRadiusIndex(planeCode));
  const double across = p.At(PolarAngleIndex(planeCode));
  const double radius = std::hypot(along, across);
  // The origin has no direction, so its angle is set to 0; (3, 4) gives radius 5 and about 53.13
  // degrees.
  const double angle = radius == 0.0 ? 0.0 : RadToDeg(std::atan2(across, along));
  p.At(PolarRadiusIndex(planeCode)) = radius;
  p.At(PolarAngleIndex(planeCode)) = angle;
}

namespace {
// The defining mirror's axis words in a plane's order.
void MirrorAxes(int planeCode, int axis[3]) {
  axis[0] = 0;
  axis[1] = 1;
  axis[2] = 2;
  // Plane 1 reads word order {0, 2, 1}, plane 2 reads {2, 1, 0}.
  if (planeCode == 1) { axis[1] = 2; axis[2] = 1; }
  if (planeCode == 2) { axis[0] = 2; axis[2] = 0; }
}
}  // namespace

void CGCTransformMirror::MapDisplacement(CPoint3d& v, int planeCode) const {
  const CGCInstruction* d = Defining();
  int axis[3];
  MirrorAxes(planeCode, axis);
  for (int k = 0; k < 3; ++k)
    if (d && d->Words().IsSpecified(axis[k])) v.At(k) = -v.At(k);
}

bool CGCTransformMirror::MirrorsPlane(int planeCode) const {
  const CGCInstruction* d = Defining();
  if (!d) return false;
  int axis[3];
  MirrorAxes(planeCode, axis);
  // Mirroring exactly one of the plane's two axes reverses orientation; both or neither keeps it.
  return d->Words().IsSpecified(axis[0]) != d->Words().IsSpecified(axis[1]);
}

void CGCTransformMirror::UnmapPoint(CPoint3d& p, int planeCode) const {
  const CGCInstruction* d = Defining();
  int axis[3];
  MirrorAxes(planeCode, axis);
  for (int k = 0; k < 3; ++k)
    if (d && d->Words().IsSpecified(axis[k])) p.At(k) = 2.0 * d->Words().GetValue(axis[k]) - p.At(k);
}

void CGCTransformMirror::Apply(CGCInstruction& instr, CPoint3d& point, int planeCode, CGCInstruction*) {
  const CGCInstruction* d = Defining();
  int axis[3];
  MirrorAxes(planeCode, axis);
  double sign[3] = {1, 1, 1};
  for (int k = 0; k < 3; ++k) {
    if (d && d->Words().IsSpecified(axis[k])) {
      double v = d->Words().GetValue(axis[k]);
      point.At(k) = 2.0 * v - point.At(k);
      sign[k] = -1;
    }
  }
  // True when exactly one of the first two axes was reflected.
  m_flip = sign[0] * sign[1] < 0;
  short kind = instr.GetKind();
  // Arcs given by centre words 3..5 have those words negated along mirrored axes; arcs with R keep
  // them.
  if ((kind == kKindCircleCw || kind == kKindCircleCcw) && !instr.Words().IsSpecified(kWordR)) {
    for (int k = 0; k < 3; ++k)
      if (instr.Words().IsSpecified(3 + k)) instr.PutWordPosition(3 + k, sign[k] * instr.GetWordValue(3 + k));
  }
}

bool CGCTransformScale::Factors(int planeCode, double f[3]) const {
  // Factors along this plane's axes: I, J and K scale X, Y and Z; P all.
  const CGCInstruction* d = Defining();
  f[0] = f[1] = f[2] = 1.0;
  if (d && d->Words().IsSpecified(kWordP)) {
    // P scales all axes alike in thousandths: P2000 gives 2.0. The true result tells callers the
    // factors are uniform.
    f[0] = f[1] = f[2] = d->GetWordValue(kWordP) / 1000.0;
    return true;
  }
  const int own = d ? d->GetPlaneCode() : 0;
  for (int k = 0; k < 3; ++k) {
    // Translates axis k of the requested plane into the matching scaling word (3 + index) of the
    // defining instruction's own plane.
    const int word = 3 + PlaneWordIndex(PlaneWordIndex(k, planeCode), own);
    if (d && d->Words().IsSpecified(word)) f[k] = d->GetWordValue(word) / 1000.0;
  }
  return false;
}

bool CGCTransformScale::MirrorsPlane(int planeCode) const {
  double f[3];
  Factors(planeCode, f);
  // A negative factor on exactly one of the plane's axes mirrors it, like CGCTransformMirror.
  return (f[0] < 0.0) != (f[1] < 0.0);
}

CPoint3d CGCTransformScale::MapPoint(CPoint3d p, int planeCode) const {
  const CPoint3d c = DefiningPointIn(Defining(), planeCode);
  double f[3];
  Factors(planeCode, f);
  // About the centre c: c = 10, factor 2, p = 15 gives 20.
  for (int k = 0; k < 3; ++k) p.At(k) = c.At(k) + f[k] * (p.At(k) - c.At(k));
  return p;
}

void CGCTransformScale::MapDisplacement(CPoint3d& v, int planeCode) const {
  double f[3];
  Factors(planeCode, f);
  for (int k = 0; k < 3; ++k) v.At(k) *= f[k];
}

void CGCTransformScale::UnmapDisplacement(CPoint3d& v, int planeCode) const {
  double f[3];
  Factors(planeCode, f);
  // A zero factor is skipped, leaving that axis as it is instead of dividing by zero.
  for (int k = 0; k < 3; ++k)
    if (f[k] != 0.0) v.At(k) /= f[k];
}

void CGCTransformScale::UnmapPoint(CPoint3d& p, int planeCode) const {
  const CPoint3d c = DefiningPointIn(Defining(), planeCode);
  double f[3];
  Factors(planeCode, f);
  for (int k = 0; k < 3; ++k)
    if (f[k] != 0.0) p.At(k) = c.At(k) + (p.At(k) - c.At(k)) / f[k];
}

void CGCTransformScale::Apply(CGCInstruction& instr, CPoint3d& point, int planeCode, CGCInstruction*) {
  const CGCInstruction* d = Defining();
  CPoint3d c = DefiningPointIn(d, planeCode);
  CPoint3d v = point - c;
  // Instructions with five or fewer words have no R word.
  bool hasR = instr.Words().GetCount() > 5;
  double r = hasR ? instr.GetWordValue(kWordR) : 0.0;
  bool rSpecified = hasR && instr.Words().IsSpecified(kWordR);
  const bool cycle = instr.GetKind() == kKindCycle;
  double f[3];
  // An R arc's radius grows with the larger magnitude of the plane's
  // factors; its sign (the way under or over half a circle) stays.
  if (Factors(planeCode, f)) {
    if (rSpecified && !cycle) instr.PutWordPosition(kWordR, r * std::fabs(f[0]));
  } else {
    m_negative = f[0] * f[1] < 0;
    // Example: R5 with factors (2, -3) becomes R15; m_negative is set only on this per-axis
    // branch.
    if (rSpecified && !cycle) instr.PutWordPosition(kWordR, r * std::max(std::fabs(f[0]), std::fabs(f[1])));
  }
  v = CPoint3d(f[0] * v.x, f[1] * v.y, f[2] * v.z);
  // A cycle's R level is a level along the third axis, scaled like Z.
  if (cycle && rSpecified && instr.Words().IsAbsolute(kWordR)) instr.PutWordPosition(kWordR, c.z + f[2] * (r - c.z));
  point = c + v;
  // Arcs without R carry centre words, which are scaled by the factors without the centre since
  // they are not points about c.
  if (instr.Words().GetCount() >= 4 && !rSpecified && !cycle) {
    for (int k = 0; k < 3; ++k)
      if (instr.Words().IsSpecified(3 + k)) instr.PutWordPosition(3 + k, instr.GetWordValue(3 + k) * f[k]);
  }
}

void CGCTransformRot::Turn(CPoint3d& v, int planeCode, double sense) const {
  const CGCInstruction* d = Defining();
  double deg = d ? d->GetWordValue(kWordR) : 0.0;
  // Positive angles turn counter-clockwise seen from the positive end of the
  // plane's normal; the ZX and YZ internal orders are mirror images of that.
  if (planeCode == 1 || planeCode == 2) deg = -deg;
  // The two sign changes combine, so a reversed rotation in ZX turns by the programmed angle
  // again.
  if (m_reversed) deg = -deg;
  CGCPanelG17(static_cast<short>(planeCode)).RotatePoint(v, sense * deg);
}

void CGCTransformRot::UnmapPoint(CPoint3d& p, int planeCode) const {
  const CPoint3d c = RotationCentreIn(Defining(), planeCode);
  CPoint3d v = p - c;
  // Unmapping turns by minus the same angle about the same centre.
  Turn(v, planeCode, -1.0);
  p = v + c;
}

void CGCTransformRot::Apply(CGCInstruction& instr, CPoint3d& point, int planeCode, CGCInstruction*) {
  const CPoint3d c = RotationCentreIn(Defining(), planeCode);
  CPoint3d v = point - c;
  Turn(v, planeCode, 1.0);
  point = v + c;
  if (CGCWordRef w = instr.GetWord(0)) w.MarkSpecified();
  if (CGCWordRef w = instr.GetWord(1)) w.MarkSpecified();
}

CPoint3d RefPointOffset(const CGCInstruction* d, CGCProgram* program, int planeCode) {
  CPoint3d o = DefiningPoint(d);
  if (d && d->GetKind() == kKindChangeWcs) {
    double a = 0, b = 0, h = 0;
    // A coordinate-system change adds the tool height of the program's current T (0 without a
    // program).
    AskToolOffsets(program ? program->GetT() : 0, a, b, h);
    o.z += h;
  }
  if (program) {
    if (CGCInstruction* g19 = program->GetModal(19)) {
      double h = program->GetGroupOffset(19);
      double code = g19->GetWordPosition(1);
      // The modal group-19 instruction adds its group offset for code 0 and subtracts it for code
      // 1; other codes add nothing.
      if (code == 0.0) o.z += h;
      else if (code == 1.0) o.z -= h;
    }
  }
  return SwapForPlane(o, static_cast<short>(planeCode));
}

CPoint3d MapDisplacement(const CTransformChain* chain, CPoint3d v, int planeCode) {
  if (chain)
    for (int i = 0; i < chain->Count() && i < CTransformChain::kMax; ++i) chain->At(i)->MapDisplacement(v, planeCode);
  return v;
}

CPoint3d UnmapDisplacement(const CTransformChain* chain, CPoint3d v, int planeCode) {
  if (chain)
    for (int i = std::min(chain->Count(), CTransformChain::kMax) - 1; i >= 0; --i)
      chain->At(i)->UnmapDisplacement(v, planeCode);
  return v;
}

bool MirrorsPlane(const CTransformChain* chain, int planeCode) {
  bool mirrored = false;
  if (chain)
    for (int i = 0; i < chain->Count() && i < CTransformChain::kMax; ++i)
      if (chain->At(i)->MirrorsPlane(planeCode)) mirrored = !mirrored;
  return mirrored;
}

CPoint3d UnmapPoint(const CTransformChain* chain, CPoint3d p, int planeCode) {
  if (chain)
    for (int i = std::min(chain->Count(), CTransformChain::kMax) - 1; i >= 0; --i) chain->At(i)->UnmapPoint(p, planeCode);
  return p;
}

void CGCTransformRefPoint::Apply(CGCInstruction& instr, CPoint3d& point, int planeCode,
                                 CGCInstruction* previous) {
  CGCProgram* program = instr.GetProgram();
  const CPoint3d o = RefPointOffset(Defining(), program, planeCode);
  const CGCCoord w = instr.Words();
  // Without X, Y or Z words the whole offset is added to the point.
  if (w.NoneOfXYZSpecified()) {
    point += o;
    return;
  }
  // Axes not programmed keep the start point's value instead of receiving the offset.
  CPoint3d p = previous ? instr.GetStartPoint() : CPoint3d(-100.0, 0.0, 0.0);
  point.x = w.IsSpecified(0) ? point.x + o.x : p.x;
  point.y = w.IsSpecified(1) ? point.y + o.y : p.y;
  if (instr.GetKind() == kKindCycle) {
    if (w.IsSpecified(kWordR)) {
      // Under scaling the R level is the scaled one.
      const CTransformChain* chain = instr.Transforms();
      const bool scaled = chain && chain->Find(CGCTransform::kScale) && w.IsAbsolute(kWordR);
      double r = scaled ? instr.GetWordPosition(kWordR) : instr.GetWordValue(kWordR);
      // An absolute R is offset by the reference Z; an incremental R is measured from the start
      // point's Z.
      instr.PutWordPosition(kWordR, w.IsAbsolute(kWordR) ? r + o.z : r + p.z);
    }
    if (w.Has(2) && !w.IsAbsolute(2) && w.IsSpecified(2)) {
      // An incremental cycle Z is taken from the R position plus the program's initial level: R
      // position 5, initial level 0 and Z -10 give -5.
      point.z = instr.GetWordPosition(kWordR) + (program ? program->GetInitialLevel() : 0.0) + point.z;
      return;
    }
    point.z = point.z + o.z;
    return;
  }
  point.z = w.IsSpecified(2) ? point.z + o.z : p.z;
}

}  // namespace quillet
