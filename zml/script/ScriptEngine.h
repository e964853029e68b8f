// ScriptEngine: the process's IScriptEngine (IScriptEngine.h tells the
// contract): the global namespace, the handle table, the log, the executor
// lock, and Execute with its parsed forms and budgets.
//
// Parsed form: the tokens of every script text run are kept, by text, so a
// loop or a repeated event script is read once; the interpreter walks the
// tokens exactly as it would the text, so every effect, error and report is
// the one reading the text gives.
//
// Budgets: every run may take at most the step budget (statements and loop
// passes) before it ends with "Script exceeded its step budget."; every
// recursive descent (runs, statement lists, expressions, array literals,
// calls) counts against the per-thread depth guard, which ends a run with
// "Script recursed too deep" past 301 levels.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "framework/foundation/QorObject.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/ScriptHandleTable.h"
#include "zml/script/ScriptTokenizer.h"

class IConsoleLog;
class IScriptObject;

class ScriptEngine final : public QorObject<ScriptEngine, IScriptEngine> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  static constexpr uint64_t kDefaultStepBudget = 100000000;
  static constexpr uint32_t kMaxDepth = 300;

  explicit ScriptEngine(IConsoleLog* log);

  int Execute(const TString<unsigned short>& script, IScriptObject** result, IScriptObject* thisObject,
              IScriptObject* arguments, IScriptObject* callingObject) override;
  bool RegisterGlobal(IQorObject* object, const TString<unsigned short>& path) override;
  bool UnregisterGlobal(const TString<unsigned short>& name) override;
  bool FindGlobal(const TString<unsigned short>& name, IScriptObject** out) override;
  bool RegisterObject(IScriptObject* object, TString<unsigned short>& handleText) override;
  bool UnregisterObject(IScriptObject* object) override;
  bool LookupObject(const TString<unsigned short>& handleText, IScriptObject** out) override;
  int Log(int kind, const TString<unsigned short>& text) override;
  bool IsValidIdentifier(const TString<unsigned short>& text) override;
  int SuspendExecutor() override;
  void ResumeExecutor(int depth) override;

  // The executor lock for the length of a scope: a thread takes it at its
  // outermost run; nested runs (and the interpreter's own calls of script
  // values) only count.
  class ExecutorHold {
   public:
    ExecutorHold();
    ~ExecutorHold();
    ExecutorHold(const ExecutorHold&) = delete;
    ExecutorHold& operator=(const ExecutorHold&) = delete;
  };
  // The parsed form of a text, kept by text (Execute's).
  std::shared_ptr<const ScriptTokenList> Parsed(const TString<unsigned short>& script);

  IScriptObject* Root() const { return m_root; }
  IScriptObject* LookupNumber(uint32_t number);
  void SetStepBudget(uint64_t steps) { m_stepBudget = steps; }
  uint64_t StepBudget() const { return m_stepBudget; }
  ScriptHandleTable& Handles() { return m_handles; }
  // Releases every registered object and empties the root (the runtime's stop).
  void Shutdown();

 private:
  friend QorObject;
  ~ScriptEngine();

  IConsoleLog* m_log;  // counted
  IScriptObject* m_root;
  ScriptHandleTable m_handles;
  uint64_t m_stepBudget = kDefaultStepBudget;
  struct TextHash {
    size_t operator()(const TString<unsigned short>& text) const;
  };
  std::mutex m_cacheLock;
  std::unordered_map<TString<unsigned short>, std::shared_ptr<const ScriptTokenList>, TextHash> m_parsed;
  // The form run last: a text that shares its buffer is the same text (a
  // buffer the cache holds is copied before anyone writes to it).
  std::shared_ptr<const ScriptTokenList> m_last;
};

// The name character test and the identifier test of the markup module.
bool IsScriptNameChar(unsigned short c, bool digitsAllowed);
bool IsScriptIdentifier(const TString<unsigned short>& text);
bool IsScriptIdentifierA(const char* text);
TString<unsigned short> ScriptHandleText(uint32_t number);
