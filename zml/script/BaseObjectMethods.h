// The methods every object answers through its base object: Name,
// ObjectType, Version, Help, Funcs, Children, Members, All, DoesChildExist and
// BroadcastScript on "ScriptObject base"; IsScalar, IsArray, ArraySize and
// IsValidIndex on "ScriptDataEntity base". They are registered without an
// owner, so each works on the object it is called on (followed through
// Dereference, so a value holding a handle stands for its object).
#pragma once

class IScriptObject;

void RegisterBaseMethods(IScriptObject* objectBase, IScriptObject* dataBase);
