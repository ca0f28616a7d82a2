#pragma once
// The launcher's dialog templates by id, as code.

#include <cstdint>

#include "platform/gui/DialogTemplate.h"

inline constexpr int32_t kGenericSkinTemplate = 102;
inline constexpr int32_t kMainTemplate = 129;
inline constexpr int32_t kProgressTemplate = 347;

// The template of `id`; an unknown id gives the generic skinned dialog's.
const gui::CDialogTemplate& DialogTemplateById(int32_t id);
