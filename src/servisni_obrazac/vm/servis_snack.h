#pragma once
// The kinds of message the service screens show in a snack bar.
enum class ServisSnack { info, success, warning, error };
