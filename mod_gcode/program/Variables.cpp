// The macro variables as a program's statements read and write them: the
// locals of its call level, the common variables of the global table, and
// the system variables. Those the control computes (the modal state, the
// positions, the tool length offset) are worked out when a statement reads
// them, so the blocks that change that state write no variable; those of
// the work offsets are the cells of the work offset table.
#include <utility>

#include "mod_gcode/export/LibraryState.h"
#include "mod_gcode/instructions/Transform.h"
#include "mod_gcode/macro/Macro.h"
#include "mod_gcode/program/Program.h"
#include "platform/Numbers.h"

namespace quillet {

namespace {

// The number of a code name without its letter (G90 -> 90, G50.1 -> 50.1).
double CodeNameNumber(const WString& codename) {
  return codename.size() > 1 ? plat::ParseDouble(WStringView(codename).substr(1)) : 0.0;
}

// The G code of a modal group's rule number: the main rule entry of the
// group's rule type with that number. False when the rules have none.
bool GroupCode(int ruleType, int ruleNumber, double& code) {
  const CCodeRuleTable* table = Lib().mainRules.get();
  if (!table) return false;
  for (const CCodeRuleEntry& e : table->Entries())
    if (e.RuleType() == ruleType && e.RuleNumber() == ruleNumber && e.m_codename.size() > 1 && e.m_codename[0] == u'G') {
      code = CodeNameNumber(e.m_codename);
      return true;
    }
  return false;
}

// The control's modal groups (numbered as the control numbers them, which
// is the rule type of their codes) that the program keeps in one of its
// modal groups, with the code in force until one is programmed.
struct ModalVariable {
  int group;
  int modalGroup;
  double initial;
};
constexpr ModalVariable kModalVariables[] = {
    {2, 26, 17},  {3, 20, 90},  {5, 32, 94},  {6, 31, 21},  {7, 21, 40},    {8, 19, 49},
    {10, 29, 98}, {11, 22, 50}, {16, 23, 69}, {17, 27, 15}, {22, 24, 50.1},
};

}  // namespace

bool ReadProgramVariable(CGCProgram& program, int number, double& value, bool& vacant) {
  return program.ReadVariable(number, value, vacant);
}

double CGCProgram::InputUnit() const { return GetModalCode(31) != 1 ? 25.4 : 1.0; }

bool CGCProgram::WorkOffsetCell(int number, int& row, int& axis) {
  if (number < 5201 || number > 5340) return false;
  row = (number - 5201) / 20;
  const int a = (number - 5201) % 20;
  axis = a < 3 ? a : -1;
  return true;
}

bool CGCProgram::ReadVariable(int number, double& value, bool& vacant) {
  value = 0.0;
  vacant = true;
  if (number < 0) return false;
  if (number == 0) return true;  // #0 is always vacant
  const CVariableBase* v = nullptr;
  if (number <= kLastLocal) {
    v = std::as_const(*m_localVars).GetVariable(number);
  } else {
    if (ReadSystemVariable(number, value, vacant)) return true;
    v = m_globals ? std::as_const(*m_globals).GetVariable(number) : nullptr;
  }
  if (!v) return false;
  value = v->GetValue();
  vacant = v->IsVacant();
  return true;
}

bool CGCProgram::WriteVariable(int number, double value, bool vacant, std::vector<WString>& messages) {
  auto refuse = [&](const char16_t* why) {
    messages.push_back(u"error : variable #" + plat::FormatIntW(number) + why);
    return false;
  };
  if (number == 0) {
    messages.push_back(u"error : variable #0 is always empty and cannot be set");
    return false;
  }
  if (IsComputedVariable(number)) return refuse(u" is read-only");
  int row = 0, axis = 0;
  if (WorkOffsetCell(number, row, axis)) {
    // Through the path of G10 L2, in the input unit as G10 takes it; a
    // vacant value clears the offset.
    if (axis < 0 || !m_coord) return refuse(u" does not exist");
    CPoint3d offset(m_coord->GetValue(row, 0), m_coord->GetValue(row, 1), m_coord->GetValue(row, 2));
    offset.At(axis) = vacant ? 0.0 : value * InputUnit();
    return SetWorkOffset(row, offset) ? true : refuse(u" does not exist");
  }
  CVariables* table = number > 0 && number <= kLastLocal ? m_localVars : number > kLastLocal ? m_globals : nullptr;
  if (!table || !(vacant ? table->SetVacant(number) : table->SetValue(number, 0, value))) return refuse(u" does not exist");
  return true;
}

bool CGCProgram::ReadSystemVariable(int number, double& value, bool& vacant) {
  value = 0.0;
  vacant = false;
  auto none = [&] {
    vacant = true;
    return true;
  };
  auto code = [&](int ruleType, int ruleNumber) { return GroupCode(ruleType, ruleNumber, value) ? true : none(); };
  // #4201-#4330 are the modal state of the block being run, #4001-#4130
  // that of the block read before it: one state for a control that reads
  // no block ahead.
  if (number >= 4201 && number <= 4330) number -= 200;
  if (number >= 4001 && number <= 4130) {
    const int group = number - 4000;
    switch (group) {
      case 1:
        if (!m_group1Rule) return none();
        value = CodeNameNumber(m_group1Rule->m_codename);
        return true;
      case 9:
        value = m_motionRule && m_motionRule->RuleType() == 9 ? CodeNameNumber(m_motionRule->m_codename) : 80.0;
        return true;
      case 12:
        value = GetModal(33) ? 66.0 : 67.0;
        return true;
      case 14:
        return code(14, m_coord ? m_coord->CurrentIndex() : 1);
      default:
        break;
    }
    for (const ModalVariable& m : kModalVariables) {
      if (m.group != group) continue;
      const short c = GetModalCode(m.modalGroup);
      if (c < 0) {
        value = m.initial;
        return true;
      }
      return code(group, c);
    }
    switch (number) {
      case 4107: value = m_d; return true;
      case 4109: value = m_feedWord; return true;
      case 4111: value = m_h; return true;
      case 4113: value = m_lastM; return m_lastM < 0 ? none() : true;
      case 4114: value = m_lastSequence; return m_lastSequence < 0 ? none() : true;
      case 4115: value = m_programNumber; return m_programNumber < 0 ? none() : true;
      case 4119: value = m_s; return true;
      case 4120: value = m_t; return true;
      default: return none();
    }
  }
  if (number >= 5001 && number <= 5200) {
    // Five blocks of 20 axes: the end point of the previous block in the
    // work system (without tool offsets), the machine position, the work
    // position (with them), the skip position, the tool length offset.
    const int block = (number - 5001) / 20, axis = (number - 5001) % 20;
    if (axis > 2 || block == 3 || block > 4) return none();
    const CGCInstruction* prev = m_previousMotion;
    const CPoint3d machine = prev ? SwapForPlane(prev->GetEndPoint(), prev->GetPlaneCode()) : CPoint3d();
    CGCInstruction* g25 = GetModal(25);
    CPoint3d p;
    switch (block) {
      case 0: p = machine - RefPointOffset(g25, this, 0); break;
      case 1: p = machine; break;
      case 2: p = machine - (g25 ? g25->Words().GetValuePointOrZero() : CPoint3d()); break;
      default: p = RefPointOffset(nullptr, this, 0); break;
    }
    value = p.At(axis) / InputUnit();
    return true;
  }
  int row = 0, axis = 0;
  if (!WorkOffsetCell(number, row, axis)) return false;
  if (axis < 0 || !m_coord) return none();
  value = m_coord->GetValue(row, axis) / InputUnit();
  return true;
}

}  // namespace quillet
