// The editor's forms for the language dump and checks: every window of the editor that
// translates itself, made once without a project.
#pragma once

namespace lumetra {

// Registers the main window, its dialogs, the settings dialog, the slide editor, the update
// dialog and the full-screen view; safe to call twice.
void RegisterEditorForms();

}  // namespace lumetra
