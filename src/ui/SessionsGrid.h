#pragma once

#include "core/MainWindowState.h"

#include <QTableWidget>

namespace sentrovel {

class LanguageManager;

// The "Sessions" tab's grid: the title row and one row per open web session, as
// the engine's main-window state holds them.
class SessionsGrid : public QTableWidget {
    Q_OBJECT

public:
    SessionsGrid(const MainWindowState& state, const LanguageManager& languages, QWidget* parent);

private:
    void showRow(int row, const MainWindowState::GridRow& cells);

    const LanguageManager& languages_;
};

} // namespace sentrovel
