#pragma once

#include "core/Engine.h"

#include <functional>

namespace sentrovel::test {

// Changes settings of a running engine the way a command does, for a test that needs a value no
// command sets (a central server of its own, say); applySettings then puts it into effect.
class EngineSettingsEditor {
public:
    static void edit(Engine& engine, const std::function<void(EngineSettings&)>& change) {
        change(engine.settingsToChange());
    }
};

} // namespace sentrovel::test
