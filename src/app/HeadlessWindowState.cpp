/*
 * Fills the windowless run state from the loaded profile table and that table's stored check
 * marks, selection and temporary size.
 */
#include "app/HeadlessWindowState.h"

#include "settings/MainListState.h"
#include "settings/ProfileDefinition.h"

void HeadlessWindowState::Load(CopyMode mode) {
    m_mode = mode;
    m_items = ProfileNames;
    const MainListState state = loadMainListState(m_items);
    m_checked = state.checked;
    m_selected = state.selected;
    // A negative selection, meaning none stored, gives an empty save caption instead of reading an
    // item.
    m_saveCaption = state.selected >= 0 ? m_items.at(state.selected) : QString();
    m_tempSize = state.backupTempSize;
}
