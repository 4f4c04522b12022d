#pragma once
#include "platform/framework/LBroadcaster.h"
