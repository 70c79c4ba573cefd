#!/usr/bin/python3
"""Writes a small deterministic stand-in for a CLIP vision model.

Same interface as the real exports: input `pixel_values` [batch, 3, 224, 224] (float32),
output `image_embeds` [batch, 512]. Inside, 32x32 patches go through a fixed random
linear patch embedding and a fixed random projection. Being linear, it keeps the angle
between two normalised pictures roughly as it was: near-identical frames land close
together and unrelated pictures far apart, which is all the tests need.

Usage: make_test_model.py MODEL_DIR   (writes MODEL_DIR/config.json and
MODEL_DIR/onnx/vision_model_quantized.onnx)
"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

PATCH = 32
FEATURES = 32
DIMENSION = 512
SEED = 20261216


def build_model():
    rng = np.random.RandomState(SEED)
    grid = 224 // PATCH
    flat = FEATURES * grid * grid
    patch_weights = (rng.standard_normal((FEATURES, 3, PATCH, PATCH)) / np.sqrt(3 * PATCH * PATCH)).astype(np.float32)
    projection = (rng.standard_normal((flat, DIMENSION)) / np.sqrt(flat)).astype(np.float32)

    nodes = [
        helper.make_node("Conv", ["pixel_values", "patch_weights"], ["patches"],
                         kernel_shape=[PATCH, PATCH], strides=[PATCH, PATCH]),
        helper.make_node("Flatten", ["patches"], ["features"], axis=1),
        helper.make_node("MatMul", ["features", "projection"], ["image_embeds"]),
    ]
    graph = helper.make_graph(
        nodes,
        "vizeru-test-clip-vision",
        [helper.make_tensor_value_info("pixel_values", TensorProto.FLOAT, ["batch", 3, 224, 224])],
        [helper.make_tensor_value_info("image_embeds", TensorProto.FLOAT, ["batch", DIMENSION])],
        [numpy_helper.from_array(patch_weights, "patch_weights"),
         numpy_helper.from_array(projection, "projection")],
    )
    # Opset 13 and IR 8 load in every ONNX Runtime of the last years.
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)],
                              producer_name="vizeru-test-model")
    model.ir_version = 8
    onnx.checker.check_model(model)
    return model


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_test_model.py MODEL_DIR\n")
        return 2
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "onnx"), exist_ok=True)
    model = build_model()
    with open(os.path.join(out, "onnx", "vision_model_quantized.onnx"), "wb") as f:
        f.write(model.SerializeToString())
    config = {
        "model_type": "clip_vision_model",
        "projection_dim": DIMENSION,
        "image_size": 224,
        "patch_size": PATCH,
        "note": "deterministic test stand-in, not a trained model",
    }
    with open(os.path.join(out, "config.json"), "w") as f:
        json.dump(config, f, indent=2)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
