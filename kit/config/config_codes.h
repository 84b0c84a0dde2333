#pragma once
// Result codes (CFR_: configuration result) of ConfigMgr's create, setName
// and reset (which passes on create's).
namespace Halvex {

enum ConfigCode : int {
  CFR_OK = 0,
  CFR_EMPTY_NAME = -511,    // create, setName: empty name
  CFR_NAME_IN_USE = -255,   // create, setName: another screen has the name (also its own)
  CFR_DUPLICATE_ID = -254,  // create: the id is already registered
  CFR_NO_MEMORY = -1535,    // create: no memory for the screen
  CFR_NOT_FOUND = -1791,    // setName: no screen with that id
};

}  // namespace Halvex
