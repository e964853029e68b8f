// Script language speed figures, each beside Lua 5.4 doing the same work in
// the same run (compare the ratios, not the absolute numbers):
//   values made and dropped per second, on one and on three threads
//   LookupObject among 10,000 registered objects
//   resolving :a.b.c.d a million times
//   100,000-pass for loops with arithmetic, with a native call per pass and
//   building a text with |=, and a recursive fib(25) as a script value
//   what skins run: a while loop with an increment, arithmetic whose results
//   are not whole, calls of the math object's Log and Truncate, array
//   elements written and read at computed indexes, a method written as a
//   script value called on its object, texts compared and joined into a
//   title, and a script value called with a text
// The script lines print per_pass: the time of one pass (one call of fib).
// The Lua programs use global variables, as the script language's variables
// are found by name.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <random>
#include <string>
#include <vector>

#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptRuntime.h"

namespace {

using Text = TString<unsigned short>;

Text Wide(const char* s) {
  Text t;
  t.AssignA(s);
  return t;
}

ScriptEngine* Engine() {
  // A function-local static is initialised once even when several benchmark threads arrive
  // together; the others wait until the engine and its objects are ready.
  static ScriptEngine* engine = [] {
    script_runtime::Start(script_runtime::Services());
    ScriptEngine* e = script_runtime::Engine();
    // :a.b.c.d and :bench.Noop for the resolution and call figures.
    QorPtr<IScriptObject> d(NewScriptValue());
    d->SetName(Wide("d"));
    // Registered under a dotted path, the value answers to :a.b.c.d. The bench container below is
    // passed an empty path and is reached by its own name, as :bench.
    e->RegisterGlobal(d.Get(), Wide("a.b.c.d"));
    QorPtr<IScriptObject> bench(NewScriptContainer());
    bench->SetName(Wide("bench"));
    // The method returns at once without touching its context, so a call of it costs little beyond
    // the call itself.
    AsScriptContainer(bench.Get())
        ->RegisterMethod(
            Wide("Noop"), Text(), false, [](ScriptCallContext*) { return 0; }, bench.Get(), 0, 0);
    e->RegisterGlobal(bench.Get(), Text());
    return e;
  }();
  return engine;
}

// The time of one pass of a program that makes `items` passes per run.
void PerPass(benchmark::State& state, int64_t items) {
  state.SetItemsProcessed(state.iterations() * items);
  // The counter multiplies items by the iterations, divides by the time and inverts the result.
  // With 1000 items, 1000 iterations and 0.5 s that is 2,000,000 passes per second, shown as 500
  // ns per pass.
  state.counters["per_pass"] = benchmark::Counter(
      static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RunOurs(benchmark::State& state, const char* script, int64_t items) {
  ScriptEngine* engine = Engine();
  // The engine is started and the text widened before the timed loop. Execute gets the whole text
  // in each iteration, so any work it does before the first statement counts in the figure.
  const Text text = Wide(script);
  for (auto _ : state) {
    if (engine->Execute(text, nullptr, nullptr, nullptr, nullptr) != 0) state.SkipWithError("the script failed");
  }
  PerPass(state, items);
}

// The return value tells Lua how many results were pushed: none.
int LuaNoop(lua_State*) { return 0; }

void RunLua(benchmark::State& state, const char* program, int64_t items) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "noop", &LuaNoop);
  // Gives the Lua programs the same nested path that Engine registers for the scripts, outside the
  // timed loop.
  luaL_dostring(L, "a = {b = {c = {d = 1}}}");
  if (luaL_loadstring(L, program) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  // Takes the compiled chunk off the stack and keeps it in the registry. A call uses up the
  // function it runs, so each iteration pushes the chunk again from there instead of compiling the
  // program again.
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  // Globals survive from one iteration to the next, so the programs that add up or grow a value
  // set its start first.
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  PerPass(state, items);
  lua_close(L);
}

// Values --------------------------------------------------------------------

void BM_ValueCreateRelease(benchmark::State& state) {
  // Called for its effect: the runtime is running before the first value is made, and its start is
  // not timed.
  Engine();
  for (auto _ : state) {
    IScriptObject* v = NewScriptValue();
    benchmark::DoNotOptimize(v);
    v->Release();
  }
  state.SetItemsProcessed(state.iterations());
}
// UseRealTime bases the rate on wall-clock time, so the three-thread figure is the throughput of
// the threads together and not a rate per second of CPU time.
BENCHMARK(BM_ValueCreateRelease)->Threads(1)->Threads(3)->UseRealTime();

void BM_LuaTableCreateRelease(benchmark::State& state) {
  // Each benchmark thread opens a state of its own, since two threads must not use one Lua state
  // at the same time.
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    lua_newtable(L);
    // Popping only makes the table garbage. The collector frees it during later iterations, so its
    // work is part of the figure, as Release is part of the one above.
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations());
  lua_close(L);
}
BENCHMARK(BM_LuaTableCreateRelease)->Threads(1)->Threads(3)->UseRealTime();

// Handles -------------------------------------------------------------------

void BM_LookupObject10000(benchmark::State& state) {
  ScriptEngine* engine = Engine();
  std::vector<QorPtr<IScriptObject>> objects;
  std::vector<Text> handles;
  for (int i = 0; i < 10000; ++i) {
    objects.emplace_back(NewScriptContainer());
    // Attaching comes before the handle is read, and the handle text is what the timed loop looks
    // the object up by.
    objects.back()->Attach(engine);
    Text h;
    objects.back()->GetValue(h);
    handles.push_back(h);
  }
  // A fixed seed gives the same sequence of lookups in every run, and drawing the indexes
  // beforehand keeps the generator out of the timed loop.
  std::mt19937 rng(7);
  std::vector<int> order(4096);
  for (int& o : order) o = static_cast<int>(rng() % handles.size());
  size_t at = 0;
  for (auto _ : state) {
    IScriptObject* found = nullptr;
    // The order has 4096 entries, a power of two, so the mask wraps the counter without a
    // division: 4095 is the last index and 4096 & 4095 is 0 again.
    engine->LookupObject(handles[static_cast<size_t>(order[at++ & 4095])], &found);
    benchmark::DoNotOptimize(found);
    // The lookup hands out a counted reference; without this release the objects would outlive the
    // vector that holds them.
    found->Release();
  }
  state.SetItemsProcessed(state.iterations());
  // The engine is shared with the other benchmarks, so the 10,000 objects are taken out of it
  // again before their references go.
  for (auto& o : objects) o->Detach(engine);
}
BENCHMARK(BM_LookupObject10000);

void BM_LuaLookup10000(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  // Room for 10,000 hash entries is reserved at once, so filling the table does not rehash it over
  // and over.
  lua_createtable(L, 0, 10000);
  std::mt19937 rng(7);
  std::vector<lua_Integer> keys;
  for (int i = 0; i < 10000; ++i) {
    // Keys drawn from the whole 32-bit range are too sparse for Lua's array part, so lookups go
    // through the hash. A key drawn twice overwrites its own entry and is still found.
    keys.push_back(static_cast<lua_Integer>(rng()));
    lua_pushboolean(L, 1);
    lua_rawseti(L, -2, keys.back());
  }
  std::vector<int> order(4096);
  for (int& o : order) o = static_cast<int>(rng() % keys.size());
  size_t at = 0;
  for (auto _ : state) {
    lua_rawgeti(L, -1, keys[static_cast<size_t>(order[at++ & 4095])]);
    benchmark::DoNotOptimize(lua_toboolean(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations());
  lua_close(L);
}
BENCHMARK(BM_LuaLookup10000);

void BM_ResolvePath(benchmark::State& state) { RunOurs(state, "for ($i in 1 to 1000) { $x = :a.b.c.d; }", 1000); }
// The count is fixed: 1000 iterations of 1000 passes make a million resolutions.
BENCHMARK(BM_ResolvePath)->Iterations(1000);

void BM_LuaResolvePath(benchmark::State& state) { RunLua(state, "for i = 1, 1000 do x = a.b.c.d end", 1000); }
BENCHMARK(BM_LuaResolvePath)->Iterations(1000);

// The interpreter -----------------------------------------------------------

void BM_ForLoopArithmetic(benchmark::State& state) {
  RunOurs(state, "$s = 0; for ($i in 1 to 100000) { $s = $s + $i * 2; }", 100000);
}
BENCHMARK(BM_ForLoopArithmetic)->Unit(benchmark::kMillisecond);

void BM_LuaForLoopArithmetic(benchmark::State& state) {
  // The sum ends at 100000 * 100001 = 10,000,100,000, beyond 32 bits but exact in Lua 5.4's 64-bit
  // integers, so this loop stays in integer arithmetic.
  RunLua(state, "s = 0 for i = 1, 100000 do s = s + i * 2 end", 100000);
}
BENCHMARK(BM_LuaForLoopArithmetic)->Unit(benchmark::kMillisecond);

void BM_NativeCall(benchmark::State& state) { RunOurs(state, "for ($i in 1 to 100000) { :bench.Noop(); }", 100000); }
BENCHMARK(BM_NativeCall)->Unit(benchmark::kMillisecond);

void BM_LuaNativeCall(benchmark::State& state) { RunLua(state, "for i = 1, 100000 do noop() end", 100000); }
BENCHMARK(BM_LuaNativeCall)->Unit(benchmark::kMillisecond);

void BM_TextBuilding(benchmark::State& state) {
  RunOurs(state, "$s = \"\"; for ($i in 1 to 100000) { $s |= \"x\"; }", 100000);
}
BENCHMARK(BM_TextBuilding)->Unit(benchmark::kMillisecond);

void BM_LuaTextBuilding(benchmark::State& state) {
  // Lua strings cannot change, so each pass copies the text so far: 1 + 2 + ... + 100000, about
  // five billion bytes per run. The time of a pass therefore depends on the pass count; keep it
  // equal on both sides.
  RunLua(state, "s = \"\" for i = 1, 100000 do s = s .. \"x\" end", 100000);
}
BENCHMARK(BM_LuaTextBuilding)->Unit(benchmark::kMillisecond);

void BM_Fib25(benchmark::State& state) {
  // The item count is the number of calls: fib(n) makes 2 * F(n + 1) - 1 of them, and F(26) =
  // 121393 gives 242785. Changing the argument means changing this count here and in the Lua twin.
  RunOurs(state,
          "$fib = \"if ($params[0] < 2) { return($params[0]); } return($fib($params[0] - 1) + $fib($params[0] - 2));\";"
          " $fib(25);",
          242785);
}
BENCHMARK(BM_Fib25)->Unit(benchmark::kMillisecond);

void BM_LuaFib25(benchmark::State& state) {
  RunLua(state, "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end fib(25)", 242785);
}
BENCHMARK(BM_LuaFib25)->Unit(benchmark::kMillisecond);

// What skins run --------------------------------------------------------------

void BM_WhileIncrement(benchmark::State& state) {
  RunOurs(state, "$i = 0; while ($i < 100000) { $i++; }", 100000);
}
BENCHMARK(BM_WhileIncrement)->Unit(benchmark::kMillisecond);

void BM_LuaWhileIncrement(benchmark::State& state) {
  RunLua(state, "i = 0 while i < 100000 do i = i + 1 end", 100000);
}
BENCHMARK(BM_LuaWhileIncrement)->Unit(benchmark::kMillisecond);

void BM_Fractions(benchmark::State& state) { RunOurs(state, "for ($i in 1 to 100000) { $x = $i / 3; }", 100000); }
BENCHMARK(BM_Fractions)->Unit(benchmark::kMillisecond);

// In Lua the / operator gives a float even when the result is whole, as 3 / 3 gives 1.0.
void BM_LuaFractions(benchmark::State& state) { RunLua(state, "for i = 1, 100000 do x = i / 3 end", 100000); }
BENCHMARK(BM_LuaFractions)->Unit(benchmark::kMillisecond);

void BM_MathLog(benchmark::State& state) {
  RunOurs(state, "for ($i in 1 to 100000) { $x = :math.Log(2, $i); }", 100000);
}
BENCHMARK(BM_MathLog)->Unit(benchmark::kMillisecond);

// Lua takes the number first and the base second, the reverse of the argument order in the script
// call above.
void BM_LuaMathLog(benchmark::State& state) { RunLua(state, "for i = 1, 100000 do x = math.log(i, 2) end", 100000); }
BENCHMARK(BM_LuaMathLog)->Unit(benchmark::kMillisecond);

void BM_MathTruncate(benchmark::State& state) {
  RunOurs(state, "for ($i in 1 to 100000) { $x = :math.Truncate($i / 3); }", 100000);
}
BENCHMARK(BM_MathTruncate)->Unit(benchmark::kMillisecond);

void BM_LuaMathTruncate(benchmark::State& state) {
  // Flooring equals truncating only for values that are not negative, which holds here as i starts
  // at 1: 5 / 3 gives 1 either way, but -1.5 would give -2 against -1.
  RunLua(state, "for i = 1, 100000 do x = math.floor(i / 3) end", 100000);
}
BENCHMARK(BM_LuaMathTruncate)->Unit(benchmark::kMillisecond);

void BM_ArrayElements(benchmark::State& state) {
  RunOurs(state,
          "$a = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};"
          " for ($i in 1 to 100000) { $a[$i % 10] = $a[($i + 1) % 10] + 1; }",
          100000);
}
BENCHMARK(BM_ArrayElements)->Unit(benchmark::kMillisecond);

void BM_LuaArrayElements(benchmark::State& state) {
  // Lua's list starts at index 1, so both indexes are shifted by one: pass 9 reads a[1] and writes
  // a[10]. Unshifted, that pass would read a[0], which is nil, and fail.
  RunLua(state,
         "a = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}"
         " for i = 1, 100000 do a[i % 10 + 1] = a[(i + 1) % 10 + 1] + 1 end",
         100000);
}
BENCHMARK(BM_LuaArrayElements)->Unit(benchmark::kMillisecond);

void BM_ScriptMethod(benchmark::State& state) {
  // Add is a member holding script text; called through $o, it finds the object as this and its
  // argument in $params[0]. Resetting n first makes each run add up the same numbers.
  RunOurs(state,
          "$o = \"\"; $o.n = 0; $o.Add = \"this.n = this.n + $params[0];\";"
          " for ($i in 1 to 100000) { $o.Add($i); }",
          100000);
}
BENCHMARK(BM_ScriptMethod)->Unit(benchmark::kMillisecond);

void BM_LuaScriptMethod(benchmark::State& state) {
  RunLua(state,
         "o = {n = 0} function o:add(k) self.n = self.n + k end"
         " for i = 1, 100000 do o:add(i) end",
         100000);
}
BENCHMARK(BM_LuaScriptMethod)->Unit(benchmark::kMillisecond);

void BM_Title(benchmark::State& state) {
  // The album is empty, so each pass takes the first branch and builds "Artist - Song"; the else
  // branch is there to be skipped.
  RunOurs(state,
          "$artist = \"Artist\"; $album = \"\"; $track = \"Song\";"
          " for ($i in 1 to 100000) {"
          " if ($album == \"\") { $title = $artist | \" - \" | $track; }"
          " else { $title = $artist | \" - \" | $album | \" - \" | $track; } }",
          100000);
}
BENCHMARK(BM_Title)->Unit(benchmark::kMillisecond);

void BM_LuaTitle(benchmark::State& state) {
  RunLua(state,
         "artist = \"Artist\" album = \"\" track = \"Song\""
         " for i = 1, 100000 do"
         " if album == \"\" then title = artist .. \" - \" .. track"
         " else title = artist .. \" - \" .. album .. \" - \" .. track end end",
         100000);
}
BENCHMARK(BM_LuaTitle)->Unit(benchmark::kMillisecond);

void BM_TextArgument(benchmark::State& state) {
  // The quotes are escaped twice, once for C++ and once for the script string, so that the text
  // held by $show contains a quoted literal of its own. Each call returns "Now playing: Song".
  RunOurs(state,
          "$show = \"return(\\\"Now playing: \\\" | $params[0]);\";"
          " for ($i in 1 to 100000) { $t = $show(\"Song\"); }",
          100000);
}
BENCHMARK(BM_TextArgument)->Unit(benchmark::kMillisecond);

void BM_LuaTextArgument(benchmark::State& state) {
  RunLua(state,
         "function show(s) return \"Now playing: \" .. s end"
         " for i = 1, 100000 do t = show(\"Song\") end",
         100000);
}
BENCHMARK(BM_LuaTextArgument)->Unit(benchmark::kMillisecond);

}  // namespace
