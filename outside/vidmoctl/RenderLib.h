// The renderer libglimra.so, loaded at run time: first from this library's own
// folder, then by the standard search. Loaded once per process and kept.
#pragma once

#include "Glimra.h"

namespace vidmo {

struct RenderApi {
    decltype(&GLM_CreateHandle) CreateHandle;
    decltype(&GLM_Init) Init;
    decltype(&GLM_DestroyHandle) DestroyHandle;
    decltype(&GLM_UpdateFrameData) UpdateFrameData;
    decltype(&GLM_Display) Display;
    decltype(&GLM_SetDisplayRect) SetDisplayRect;
    decltype(&GLM_SetCallBack) SetCallBack;
    decltype(&GLM_SetTransform) SetTransform;
    decltype(&GLM_AddSubPort) AddSubPort;
    decltype(&GLM_DelSubPort) DelSubPort;
    decltype(&GLM_FEC_UpDatePTZPosition) UpDatePTZPosition;
    decltype(&GLM_FEC_UpDateRangeParam) UpDateRangeParam;
    decltype(&GLM_FEC_UpDateWideScanAngle) UpDateWideScanAngle;
    decltype(&GLM_FEC_UpDateCircyeParam) UpDateCircyeParam;
};

// Null when the library or one of its functions cannot be found.
const RenderApi *Renderer();

// True when a render handle can be initialised (renderer present and a GPU device usable).
bool RendererUsable();

}  // namespace vidmo
