/*
 * Builds the text of a script error and hands it to the engine's log as one entry.
 * ReportScriptError puts the marked excerpt and the message first when there is a message, then
 * the trace of the caller and its arguments in either case. It keeps no state between reports.
 */
#include "zml/script/ScriptErrorReport.h"

#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptTexts.h"

namespace {

using Text = TString<unsigned short>;

// The calling object's name and arguments, as the trace shows them.
Text Trace(IScriptObject* params, IScriptObject* callingObject) {
  Text trace;
  // Declared outside the branch because the closing part needs it too; it stays null for an
  // unnamed script, which then gets neither prefix nor suffix.
  QorPtr<IScriptObject> parent;
  if (callingObject) {
    callingObject->GetParent(reinterpret_cast<IScriptObject**>(parent.Out()));
    Text parentName;
    if (parent) parent->GetName(parentName);
    if (!parentName.IsEmpty()) trace.AppendFormat(W(u"%s."), parentName.Chars());
    Text name;
    callingObject->GetName(name);
    trace.AppendFormat(W(u"%s("), name.Chars());
  } else {
    trace += W(u"unnamed script(");
  }
  IScriptData* data = AsScriptData(params);
  // Arguments that are null or not a data value give empty parentheses.
  const int n = data ? data->GetCount() : 0;
  for (int i = 0; i < n; ++i) {
    Text described;
    // A missing element adds no text but keeps its comma, so later arguments stay in position.
    if (IScriptObject* e = data->GetElementAt(i, false)) e->Describe(described, true, 0);
    trace.AppendFormat(i + 1 < n ? W(u"%s,") : W(u"%s"), described.Chars());
  }
  trace += W(u")");
  if (parent) {
    Text value;
    parent->GetValue(value);
    trace.AppendFormat(W(u" -- %s"), value.Chars());
  }
  return trace;
}

}  // namespace

Text ScriptErrorExcerpt(const Text& script, int32_t position) {
  Text out;
  int depth = 0;
  for (int i = 0; i < script.Length(); ++i) {
    // Tested before tabs are dropped, so a position on a tab is still marked; one outside the
    // text, such as -1, marks nothing.
    if (i == position) out += W(u"<--- (!!!!)");
    const unsigned short c = script[i];
    if (c == 9) continue;
    const unsigned short one[2] = {c, 0};
    out.Assign(one, 1, false);
    // Inside one open brace a line break is followed by two units, six spaces. Surplus closers
    // make depth negative, which stops the indenting.
    if (c == 10 && depth >= 0) {
      for (int k = 0; k < depth + 1; ++k) out += W(u"   ");
    } else if (c == '(' || c == '{') {
      ++depth;
    } else if (c == ')' || c == '}') {
      --depth;
    }
  }
  return out;
}

void ReportScriptError(ScriptEngine& engine, const Text& script, int32_t position, IScriptObject* params,
                       IScriptObject* callingObject, const Text& message) {
  Text body;
  const bool full = !message.IsEmpty();
  if (full) {
    body.Format(W(u"\n%s\n\t%s\nError occured in:"), ScriptErrorExcerpt(script, position).Chars(), message.Chars());
  }
  body += Trace(params, callingObject);
  Text line;
  line.Format(W(u"%s: %s\n"), full ? W(u"Error in script") : W(u"Called from "), body.Chars());
  engine.Log(kScriptLogError, line);
}
