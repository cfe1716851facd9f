#pragma once

enum class AppScreenState { idle, processing, completed };
