/*
 * The base plane does no arithmetic: it leaves points as they are and reports every arc solve as
 * failed, while CGCPanelG17 rotates x and y about the origin and solves or draws its held arc only
 * once one has been set.
 */
#include "mod_gcode/geometry/Panel.h"

#include <cmath>

#include "mod_gcode/geometry/Profile.h"

namespace quillet {

// ---------------------------------------------------------------------------
// CGCPanel: a plane that does no arithmetic.

void CGCPanel::RotatePoint(CPoint3d& /*p*/, double /*degrees*/) const {}

bool CGCPanel::SolveArcByRadius() { return false; }

bool CGCPanel::SolveArcByCentre() { return false; }

void CGCPanel::CreateArcProfile(std::vector<CPoint3d>& /*out*/) const {}

// ---------------------------------------------------------------------------
// CGCPanelG17

void CGCPanelG17::Rotate2d(double& x, double& y, double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  // Both originals are kept because x is overwritten before y is computed; rotating (1,0) by 90
  // degrees gives (0,1).
  const double x0 = x;
  const double y0 = y;
  x = x0 * c - y0 * s;
  y = y0 * c + x0 * s;
}

void CGCPanelG17::RotatePoint(CPoint3d& p, double degrees) const { Rotate2d(p.x, p.y, DegToRad(degrees)); }

// Without a held arc this is false and the solver is never reached.
bool CGCPanelG17::SolveArcByRadius() { return m_hasGraphic && m_graphic.SolveByRadius(); }

bool CGCPanelG17::SolveArcByCentre() { return m_hasGraphic && m_graphic.SolveByCentre(); }

void CGCPanelG17::CreateArcProfile(std::vector<CPoint3d>& out) const {
  // Without a held arc, out is left unchanged.
  if (m_hasGraphic) AppendArcPoints(m_graphic, out);
}

}  // namespace quillet
