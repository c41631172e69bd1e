#pragma once

// How an offers screen's snack bar looks; the view models name it, the
// screens map it onto the design system's snack bar.
enum class PonudaSnackKind { info, success, warning, error };
