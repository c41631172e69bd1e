#pragma once
// Precompiled header of tesmor_ui and everything that links it.
#include "pch_core.h"
#include <QtGui>
#include <QtWidgets>
