#pragma once

// Everything that a host needs.

#include "halvane/already_running.h"
#include "halvane/download_item.h"
#include "halvane/drive_space.h"
#include "halvane/kilnware.h"
#include "halvane/message.h"
#include "halvane/mutex.h"
#include "halvane/phone.h"
#include "halvane/phone_drive.h"
#include "halvane/results.h"
#include "halvane/semaphore.h"
#include "halvane/server_record.h"
#include "halvane/service.h"
#include "halvane/text.h"
#include "halvane/tracer.h"
#include "halvane/url_info.h"
#include "halvane/version_info.h"
#include "halvane/voice_item.h"
