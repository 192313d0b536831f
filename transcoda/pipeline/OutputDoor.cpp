/*
 * Carries one output at a time from temporary to final name; the slot and open flag tell Discard
 * whether anything remains to remove.
 */
#include "transcoda/pipeline/OutputDoor.h"

#include "transcoda/io/TemporaryFiles.h"

bool OutputDoor::Open(const std::string& output, OutputFile& file) {
    Discard();
    m_temporary = output + kTemporarySuffix;
    // Registered before it is created, so the file is never on disk unregistered.
    m_slot = temporary_files::Remember(m_temporary);
    if (!file.Create(m_temporary)) {
        temporary_files::Forget(m_slot);
        m_slot = -1;
        return false;
    }
    m_open = true;
    return true;
}

bool OutputDoor::PutInPlace(const std::string& output) {
    if (!m_open || temporary_files::ProcessEnding() || !MoveFileIntoPlace(m_temporary, output)) {
        Discard();
        return false;
    }
    temporary_files::Forget(m_slot);
    // With slot and flag cleared, the destructor's Discard removes nothing.
    m_slot = -1;
    m_open = false;
    return true;
}

void OutputDoor::Discard() {
    if (m_slot >= 0 || m_open) RemoveFile(m_temporary);
    // Forgotten only after the removal, so an exit between still finds it registered.
    if (m_slot >= 0) temporary_files::Forget(m_slot);
    m_slot = -1;
    m_open = false;
}
