#pragma once

#include "tools/ToolDescriptor.h"

namespace vizeru {

// The Node runtime that runs the embedding script of an installed model package. Looked up at
// every call, never remembered.
inline const ToolDescriptor& nodeRuntimeTool()
{
    static const ToolDescriptor tool{
        QStringLiteral("node-runtime"),
        QStringLiteral("runtime"),
        {},
        false,
        {},
        QStringLiteral("Bundled Node runtime not found (%1/node-runtime). Ensure the \"Bundle Tools\" build "
                       "phase copies it into the app.")};
    return tool;
}

// The application's own ONNX Runtime binding, which installed packages are linked to. Optional.
inline const ToolDescriptor& onnxBindingTool()
{
    static const ToolDescriptor tool{QStringLiteral("onnx-binding"),
                                     QStringLiteral("clip"),
                                     QStringLiteral("onnx-native/onnxruntime_binding.node"),
                                     false,
                                     {},
                                     {}};
    return tool;
}

} // namespace vizeru
