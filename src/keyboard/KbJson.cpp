/*
 * Moves key codes and macro bindings from JSON button objects into key maps, and assembles the
 * document that holds such objects. Reading makes one pass per member; a shared template handles
 * the layouts and a callback stores each value in its key. A malformed list is added to the
 * problems and skipped, so the rest of the member is still read.
 */
#include "keyboard/KbJson.h"

namespace zorv::kbjson {

using configjson::ObjectMember;
using configjson::ReadBinding;
using configjson::ReadCode;

namespace {

// {button: value} of one member into the maps; how many of its buttons the maps have.
template <typename ReadOne>
int ReadButtons(const json& config, std::string_view member, bool required, ButtonValues layout,
                std::span<KeyMap> maps, Problems& problems, ReadOne readOne) {
  const json* buttons = ObjectMember(config, member, required, problems);
  if (buttons == nullptr) return 0;
  int known = 0;
  for (const auto& [name, value] : buttons->items()) {
    // The first map decides for all: at() below relies on the other maps having the same buttons.
    if (maps.empty() || !maps.front().contains(name)) continue;  // not a button of this keyboard
    // Counted before the value's shape is checked, so a button with a malformed list still counts
    // as known.
    ++known;
    const std::string at = std::string(member) + "." + name;
    if (layout == ButtonValues::One) {
      for (KeyMap& map : maps) readOne(value, map.at(name), at);
      continue;
    }
    if (layout == ButtonValues::PerSlot && !value.is_array()) {
      problems.Add(at, "not a list with one element per slot");
      continue;
    }
    if (layout == ButtonValues::BothSlots && (!value.is_array() || value.size() < static_cast<size_t>(kUsedSlots))) {
      problems.Add(at, "not a list of the two slots' values");
      continue;
    }
    // The shorter side ends the loop: a two-element list read into three maps leaves the third
    // unchanged, and surplus elements are ignored.
    for (size_t s = 0; s < value.size() && s < maps.size(); ++s) {
      readOne(value[s], maps[s].at(name), at + "[" + std::to_string(s) + "]");
    }
  }
  return known;
}

}  // namespace

int ReadButtonMaps(const json& config, ButtonValues layout, bool withBindings, std::span<KeyMap> maps,
                   Problems& problems) {
  const int known = ReadButtons(config, "KBKey", true, layout, maps, problems,
                                [&](const json& v, KeySetting& key, const std::string& at) {
                                  ReadCode(v, key.keyCode, at, problems);
                                });
  ReadButtons(config, "FnKey", true, layout, maps, problems,
              [&](const json& v, KeySetting& key, const std::string& at) { ReadCode(v, key.fnCode, at, problems); });
  if (!withBindings) return known;
  // These members are optional, unlike the codes, and do not affect the returned count.
  for (const bool fn : {false, true}) {
    ReadButtons(config, fn ? "FnKeyMacro" : "KBKeyMacro", false, layout, maps, problems,
                [&](const json& v, KeySetting& key, const std::string& at) {
                  const KeyLayer layer = key.Layer(fn);
                  ReadBinding(v, layer.grpGuid, layer.macGuid, fn ? "FnMemMacId" : "MemMacId", layer.memMacId, at,
                              problems);
                });
  }
  return known;
}

json ConfigDocument(ButtonObjects buttons, json lighting, json main, int singleProfile) {
  json config = json::object();
  config["FnKey"] = std::move(buttons.fnKey);
  config["FnKeyMacro"] = std::move(buttons.fnMacro);
  config["KBKey"] = std::move(buttons.kbKey);
  config["KBKeyMacro"] = std::move(buttons.kbMacro);
  config["KBled"] = std::move(lighting);
  config["KBmain"] = std::move(main);
  json document = json::object();
  document["KBconfig"] = std::move(config);
  // Sits beside "KBconfig", not in it, so ReadButtonMaps, given the inner object, never meets it.
  document["SingleProfile"] = singleProfile;
  return document;
}

}  // namespace zorv::kbjson
