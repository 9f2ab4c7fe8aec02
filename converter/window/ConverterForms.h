// The converter's forms for the language dump and checks: the wizard window and its dialogs.
#pragma once

namespace lumetra {

// Registers the converter window and the video information dialog; safe to call twice.
void RegisterConverterForms();

}  // namespace lumetra
