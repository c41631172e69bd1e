#pragma once
// Precompiled header of tesmor_core: the heavy headers most sources include.
#include <QtCore>
#include <QtNetwork>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroNetworkReply>
#include <nlohmann/json.hpp>
#include <optional>
#include <memory>
#include <vector>
#include <string>
