#pragma once

// What the keyboard's JSON files add to the shared configuration readers (ConfigJson.h): the
// name of its lighting colour places, and its button maps — the layer codes and macro
// bindings of every key, in each of the layouts its files use.

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "deviceconfig/ConfigJson.h"
#include "keyboard/KeyboardConfigModel.h"

namespace zorv::kbjson {

using configjson::json;
using configjson::Problems;

// The keyboard's lighting records name colour place i "ctrl_KBLed_Col" followed by i.
inline constexpr std::string_view kKeyboardColourPrefix = "ctrl_KBLed_Col";

// How a document lays out each button's value for the key maps being read.
enum class ButtonValues {
  One,        // {button: value}: the value for every map
  PerSlot,    // {button: [value per slot]}: element s for map s (missing elements change nothing)
  BothSlots,  // {button: [slot 0, slot 1]}: a list of at least the two used slots
};
// Reads the button objects of a "KBconfig" object into `maps`: the layer codes "KBKey" and
// "FnKey" (required), then, when `withBindings`, the macro bindings "KBKeyMacro" and
// "FnKeyMacro". Only buttons of maps[0] are read (the maps share their buttons); others are
// skipped. Returns how many of the buttons of "KBKey" the maps have.
int ReadButtonMaps(const json& config, ButtonValues layout, bool withBindings, std::span<KeyMap> maps,
                   Problems& problems);

// The four button objects of a configuration document, as the writers fill them.
struct ButtonObjects {
  json kbKey = json::object();
  json fnKey = json::object();
  json kbMacro = json::object();
  json fnMacro = json::object();
};
// {"KBconfig": {the button objects, "KBled": lighting, "KBmain": main}, "SingleProfile"}.
json ConfigDocument(ButtonObjects buttons, json lighting, json main, int singleProfile);

}  // namespace zorv::kbjson
