/*
 * Mirrors the engine's session grid in a read-only table. State row 0 becomes the column headers,
 * so the table has one row fewer than the state. The constructor fixes the six column widths and
 * an 18-pixel row height, and disables editing and selection. It then fills every state row and
 * follows gridRowChanged through showRow.
 */
#include "SessionsGrid.h"

#include "EngineText.h"

#include <QHeaderView>
#include <array>

namespace sentrovel {

SessionsGrid::SessionsGrid(const MainWindowState& state, const LanguageManager& languages, QWidget* parent)
    : QTableWidget(MainWindowState::gridRows - 1, MainWindowState::gridColumns, parent),
      languages_(languages) {
    setObjectName(QStringLiteral("StringGridSessions"));
    static constexpr std::array<int, MainWindowState::gridColumns> widths{128, 116, 110, 45, 128, 128};
    for (int column = 0; column < MainWindowState::gridColumns; ++column)
        setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setWordWrap(false);
    // The loop includes row 0, so the headers are set here too.
    for (int row = 0; row < MainWindowState::gridRows; ++row)
        showRow(row, state.gridRow(row));
    connect(&state, &MainWindowState::gridRowChanged, this, &SessionsGrid::showRow);
}

// Row 0 is the title row, shown as the column headers; rows 1 to 20 are the sessions.
void SessionsGrid::showRow(int row, const MainWindowState::GridRow& cells) {
    for (int column = 0; column < MainWindowState::gridColumns; ++column) {
        const QString text = fromEngineText(languages_, cells[static_cast<std::size_t>(column)]);
        if (row == 0) {
            setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        } else if (QTableWidgetItem* cell = item(row - 1, column)) {
            cell->setText(text);
        } else {
            setItem(row - 1, column, new QTableWidgetItem(text));
        }
    }
}

} // namespace sentrovel
