#!/usr/bin/python3
"""Converts a MediaPipe TFLite model (the selfie segmentation, the pose landmark
model's segmentation head, the pose detector) into an ONNX graph (opset 14, NCHW) that OpenCV's dnn
module reads, and evaluates the TFLite graph itself with numpy.

    tflite_to_onnx.py convert MODEL.tflite OUT.onnx [OUTPUTS]
    tflite_to_onnx.py reference MODEL.tflite IMAGE.png OUT.u16 [OUTPUT [sigmoid]]

OUTPUTS picks and names the graph's outputs, "Identity_2=segmentation,Identity_1=presence,Identity=landmarks"
(TFLite tensor name = ONNX name); only the operators that feed them are converted. A map
reshaped to rows (the pose model's 1 x 195 landmarks) keeps TFLite's NHWC element order. By
default the model's first output becomes "output". In reference mode OUTPUT names the
tensor to write (a 1 x H x W x 1 map), "sigmoid" applies the logistic to it first,
"signed" feeds the image as [-1, 1] instead of [0, 1] (the detector);
an OUT ending in .f32 receives the whole tensor as little-endian float32 instead.

No TFLite package exists for Debian's python, so the flatbuffer is read here. The
reference mode runs the TFLite operators in their own NHWC layout with numpy, apart
from the conversion, and writes the mask as little-endian uint16 (value * 65535):
it makes the golden mask the tests compare the converted model against.
"""
import struct
import sys
import zlib

import numpy as np

# Builtin operator codes of the TFLite schema.
ADD, AVERAGE_POOL_2D, CONCATENATION, CONV_2D, DEPTHWISE_CONV_2D, DEPTH_TO_SPACE, DEQUANTIZE = 0, 1, 2, 3, 4, 5, 6
LOGISTIC, MAX_POOL_2D, MUL, RELU, RELU6, RESHAPE, RESIZE_BILINEAR = 14, 17, 18, 19, 21, 22, 23
CUSTOM, PAD, HARD_SWISH, DENSIFY = 32, 34, 117, 124
TRANSPOSE_CONV_BIAS = "Convolution2DTransposeBias"
TENSOR_TYPES = {0: np.float32, 1: np.float16, 2: np.int32}
PADDING_SAME = 0  # schema enum Padding {SAME, VALID}
ACT_NONE, ACT_RELU, ACT_RELU6 = 0, 1, 3


class Table:
    """One flatbuffer table: fields by index through its vtable."""

    def __init__(self, buf, pos):
        self.buf, self.pos = buf, pos
        self.vt = pos - struct.unpack_from("<i", buf, pos)[0]
        self.vtsize = struct.unpack_from("<H", buf, self.vt)[0]

    def _field(self, i):
        at = 4 + 2 * i
        return struct.unpack_from("<H", self.buf, self.vt + at)[0] if at < self.vtsize else 0

    def scalar(self, i, fmt, default=0):
        o = self._field(i)
        return struct.unpack_from("<" + fmt, self.buf, self.pos + o)[0] if o else default

    def _ref(self, i):
        o = self._field(i)
        if not o:
            return None
        p = self.pos + o
        return p + struct.unpack_from("<I", self.buf, p)[0]

    def table(self, i):
        p = self._ref(i)
        return Table(self.buf, p) if p is not None else None

    def _vector(self, i):
        p = self._ref(i)
        return (0, 0) if p is None else (p + 4, struct.unpack_from("<I", self.buf, p)[0])

    def tables(self, i):
        start, n = self._vector(i)
        return [Table(self.buf, start + 4 * k + struct.unpack_from("<I", self.buf, start + 4 * k)[0])
                for k in range(n)]

    def ints(self, i):
        start, n = self._vector(i)
        return list(struct.unpack_from("<%di" % n, self.buf, start))

    def raw(self, i):
        start, n = self._vector(i)
        return bytes(self.buf[start:start + n])


def index_vector(dim, type_field, value_field):
    """A SparseIndexVector union (Int32, Uint16 or Uint8 vector) as a list."""
    kind, table = dim.scalar(type_field, "B"), dim.table(value_field)
    start, n = table._vector(0)
    fmt = {1: "i", 2: "H", 3: "B"}[kind]
    return list(struct.unpack_from("<%d%s" % (n, fmt), table.buf, start))


def densified(values, shape, sparsity):
    """A sparse constant (leading dense dimensions, the last one CSR) made dense."""
    if sparsity.ints(0) != list(range(len(shape))) or sparsity.ints(1):
        sys.exit("only row-major sparsity without blocks is handled")
    dims = sparsity.tables(2)
    if any(d.scalar(0, "b") != 0 for d in dims[:-1]) or dims[-1].scalar(0, "b") != 1:
        sys.exit("only dense leading dimensions and a sparse last one are handled")
    segments, indices = index_vector(dims[-1], 2, 3), index_vector(dims[-1], 4, 5)
    rows, cols = int(np.prod(shape[:-1])), shape[-1]
    dense = np.zeros((rows, cols), values.dtype)
    for r in range(rows):
        for k in range(segments[r], segments[r + 1]):
            dense[r, indices[k]] = values[k]
    return dense.reshape(shape)


class Op:
    def __init__(self, code, custom, inputs, outputs, options, custom_options):
        self.code, self.custom = code, custom
        self.inputs, self.outputs = inputs, outputs
        self.options, self.custom_options = options, custom_options


class Model:
    """The first subgraph of a TFLite model with its constants folded to float32."""

    def __init__(self, path):
        buf = open(path, "rb").read()
        if buf[4:8] != b"TFL3":
            sys.exit(f"{path}: not a TFLite model")
        root = Table(buf, struct.unpack_from("<I", buf, 0)[0])
        codes = [(max(c.scalar(0, "b"), c.scalar(3, "i")), c.raw(1).decode()) for c in root.tables(1)]
        buffers = [b.raw(0) for b in root.tables(4)]
        graph = root.tables(2)[0]
        self.shapes, self.consts, self.names = [], {}, []
        for index, t in enumerate(graph.tables(0)):
            self.names.append(t.raw(3).decode())
            shape, kind, data = t.ints(0), t.scalar(1, "b"), buffers[t.scalar(2, "I")]
            self.shapes.append(shape)
            if data:
                values = np.frombuffer(data, TENSOR_TYPES[kind])
                sparsity = t.table(6)
                self.consts[index] = densified(values, shape, sparsity) if sparsity else values.reshape(shape)
        self.inputs, self.outputs = graph.ints(1), graph.ints(2)
        self.ops = []
        for o in graph.tables(3):
            code, custom = codes[o.scalar(0, "I")]
            op = Op(code, custom, o.ints(1), o.ints(2), o.table(4), o.raw(5))
            if code in (DEQUANTIZE, DENSIFY) and op.inputs[0] in self.consts:
                self.consts[op.outputs[0]] = self.consts[op.inputs[0]].astype(np.float32)
                continue
            self.ops.append(op)
        for k, v in self.consts.items():
            if v.dtype == np.float16:
                self.consts[k] = v.astype(np.float32)

    def tensor(self, name):
        if name not in self.names:
            sys.exit(f"no tensor {name} in the model")
        return self.names.index(name)

    def feeding(self, outputs):
        """The operators that the tensors `outputs` need, in graph order."""
        producers = {op.outputs[0]: op for op in self.ops}
        needed, stack = set(), list(outputs)
        while stack:
            i = stack.pop()
            if i in needed:
                continue
            needed.add(i)
            if i in producers:
                stack.extend(j for j in producers[i].inputs if j >= 0 and j not in self.consts)
        return [op for op in self.ops if op.outputs[0] in needed]


def conv_options(op):
    """(padding, stride_h, stride_w, dilation_h, dilation_w, activation) of a (depthwise) conv."""
    o = op.options
    if op.code == CONV_2D:
        return (o.scalar(0, "b"), o.scalar(2, "i"), o.scalar(1, "i"), o.scalar(5, "i", 1),
                o.scalar(4, "i", 1), o.scalar(3, "b"))
    return (o.scalar(0, "b"), o.scalar(2, "i"), o.scalar(1, "i"), o.scalar(6, "i", 1),
            o.scalar(5, "i", 1), o.scalar(4, "b"))


def same_pads(size, kernel, stride, dilation):
    effective = (kernel - 1) * dilation + 1
    out = -(-size // stride)
    total = max((out - 1) * stride + effective - size, 0)
    return total // 2, total - total // 2


def elementwise_activation(op):
    return op.options.scalar(0, "b") if op.options else ACT_NONE


def transpose_conv_stride(op):
    padding, stride_w, stride_h = struct.unpack_from("<iii", op.custom_options)
    return padding, stride_h, stride_w


def pool_options(op):
    """(padding, stride_h, stride_w, filter_h, filter_w, activation) of a pooling operator."""
    o = op.options
    return (o.scalar(0, "b"), o.scalar(2, "i"), o.scalar(1, "i"), o.scalar(4, "i"), o.scalar(3, "i"),
            o.scalar(5, "b"))


# ---------------------------------------------------------------- numpy reference (NHWC)

def activate(x, act):
    if act == ACT_RELU:
        return np.maximum(x, 0)
    if act == ACT_RELU6:
        return np.clip(x, 0, 6)
    if act != ACT_NONE:
        sys.exit(f"activation {act} not handled")
    return x


def ref_conv(x, w, b, op, depthwise):
    padding, sh, sw, dh, dw, act = conv_options(op)
    _, h, wd, _ = x.shape
    kh, kw = w.shape[1], w.shape[2]
    (pt, pb), (pl, pr) = ((same_pads(h, kh, sh, dh), same_pads(wd, kw, sw, dw)) if padding == PADDING_SAME
                          else ((0, 0), (0, 0)))
    xp = np.pad(x, ((0, 0), (pt, pb), (pl, pr), (0, 0)))
    oh = (xp.shape[1] - ((kh - 1) * dh + 1)) // sh + 1
    ow = (xp.shape[2] - ((kw - 1) * dw + 1)) // sw + 1
    out = np.zeros((1, oh, ow, w.shape[0] if not depthwise else w.shape[3]), np.float64)
    for y in range(kh):
        for z in range(kw):
            patch = xp[:, y * dh:y * dh + sh * (oh - 1) + 1:sh, z * dw:z * dw + sw * (ow - 1) + 1:sw, :]
            out += patch * w[0, y, z, :] if depthwise else patch @ w[:, y, z, :].T
    return activate(out + b, act)


def ref_transpose_conv(x, w, b, op):
    _, sh, sw = transpose_conv_stride(op)
    o, kh, kw, _ = w.shape
    if (kh, kw) != (sh, sw):
        sys.exit("transpose convolution with kernel != stride not handled")
    _, h, wd, _ = x.shape
    out = np.zeros((1, h * sh, wd * sw, o), np.float64)
    for y in range(kh):
        for z in range(kw):
            out[:, y::sh, z::sw, :] = x @ w[:, y, z, :].T
    return out + b


def ref_resize(x, size):
    def axis(n_in, n_out):
        pos = np.clip((np.arange(n_out) + 0.5) * n_in / n_out - 0.5, 0, n_in - 1)
        lo = np.floor(pos).astype(int)
        return lo, np.minimum(lo + 1, n_in - 1), pos - lo
    lo, hi, f = axis(x.shape[1], size[0])
    x = x[:, lo] * (1 - f)[None, :, None, None] + x[:, hi] * f[None, :, None, None]
    lo, hi, f = axis(x.shape[2], size[1])
    return x[:, :, lo] * (1 - f)[None, None, :, None] + x[:, :, hi] * f[None, None, :, None]


def ref_max_pool(x, op):
    padding, sh, sw, fh, fw, act = pool_options(op)
    _, h, wd, _ = x.shape
    (pt, pb), (pl, pr) = ((same_pads(h, fh, sh, 1), same_pads(wd, fw, sw, 1)) if padding == PADDING_SAME
                          else ((0, 0), (0, 0)))
    xp = np.pad(x, ((0, 0), (pt, pb), (pl, pr), (0, 0)), constant_values=-np.inf)
    oh, ow = (xp.shape[1] - fh) // sh + 1, (xp.shape[2] - fw) // sw + 1
    out = np.full((1, oh, ow, x.shape[3]), -np.inf)
    for y in range(fh):
        for z in range(fw):
            out = np.maximum(out, xp[:, y:y + sh * (oh - 1) + 1:sh, z:z + sw * (ow - 1) + 1:sw, :])
    return activate(out, act)


def reference(model, image, output):
    values = dict(model.consts)
    values[model.inputs[0]] = image.astype(np.float64)[None]
    for op in model.feeding([output]):
        x = [values.get(i) for i in op.inputs]
        if op.code == CONV_2D:
            y = ref_conv(x[0], x[1], x[2], op, False)
        elif op.code == DEPTHWISE_CONV_2D:
            y = ref_conv(x[0], x[1], x[2], op, True)
        elif op.code == ADD:
            y = activate(x[0] + x[1], elementwise_activation(op))
        elif op.code == MUL:
            y = activate(x[0] * x[1], elementwise_activation(op))
        elif op.code == RELU:
            y = np.maximum(x[0], 0)
        elif op.code == RELU6:
            y = np.clip(x[0], 0, 6)
        elif op.code == PAD:
            y = np.pad(x[0], [tuple(p) for p in x[1].astype(int)])
        elif op.code == MAX_POOL_2D:
            y = ref_max_pool(x[0], op)
        elif op.code == RESHAPE:
            y = x[0].reshape(model.shapes[op.outputs[0]])
        elif op.code == CONCATENATION:
            y = activate(np.concatenate(x, axis=op.options.scalar(0, "i")), op.options.scalar(1, "b"))
        elif op.code == DEPTH_TO_SPACE:
            bs = op.options.scalar(0, "i")
            n, h, w, c = x[0].shape
            y = (x[0].reshape(n, h, w, bs, bs, c // (bs * bs)).transpose(0, 1, 3, 2, 4, 5)
                 .reshape(n, h * bs, w * bs, c // (bs * bs)))
        elif op.code == HARD_SWISH:
            y = x[0] * np.clip(x[0] + 3, 0, 6) / 6
        elif op.code == LOGISTIC:
            y = 1 / (1 + np.exp(-np.clip(x[0], -60, 60)))
        elif op.code == AVERAGE_POOL_2D:
            y = x[0].mean(axis=(1, 2), keepdims=True)
        elif op.code == RESIZE_BILINEAR:
            y = ref_resize(x[0], x[1])
        elif op.code == CUSTOM and op.custom == TRANSPOSE_CONV_BIAS:
            y = ref_transpose_conv(x[0], x[1], x[2], op)
        else:
            sys.exit(f"operator {op.code} {op.custom} not handled")
        values[op.outputs[0]] = y
    return values[output]


def read_png_rgb(path):
    """An 8-bit RGB or RGBA, non-interlaced PNG as an HxWx3 uint8 array."""
    data = open(path, "rb").read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    w, h, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        sys.exit(f"{path}: only 8-bit RGB(A) non-interlaced PNG is read here")
    raw = np.frombuffer(zlib.decompress(idat), np.uint8).reshape(h, 1 + w * channels)
    out = np.zeros((h, w * channels), np.int32)
    stride = channels
    for y in range(h):
        f, line = raw[y, 0], raw[y, 1:].astype(np.int32)
        prev = out[y - 1] if y else np.zeros(w * channels, np.int32)
        if f == 0:
            out[y] = line
        elif f == 2:
            out[y] = (line + prev) & 255
        else:
            cur = np.zeros(w * channels, np.int32)
            for i in range(w * channels):
                a = cur[i - stride] if i >= stride else 0
                b = prev[i]
                c = prev[i - stride] if i >= stride else 0
                if f == 1:
                    pred = a
                elif f == 3:
                    pred = (a + b) // 2
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                cur[i] = (line[i] + pred) & 255
            out[y] = cur
    return out.reshape(h, w, channels)[:, :, :3].astype(np.uint8)


# ---------------------------------------------------------------- ONNX (NCHW)

def relu6(helper, nodes, const, mid, out, label):
    """min(max(x, 0), 6) as Clip; written with bound inputs here (the form the checker knows), then
    rewritten by opencv_clips before saving."""
    low = const(np.array(0, np.float32), f"relu6_low{label}")
    high = const(np.array(6, np.float32), f"relu6_high{label}")
    nodes.append(helper.make_node("Clip", [mid, low, high], [out]))


def opencv_clips(onnx_model):
    """OpenCV 4.6 reads Clip only in its older form, bounds as attributes (opset 6), which it runs as one
    ReLU6 fused into the convolution before it; it refuses Clip with bound inputs. The checked graph's
    Clips are rewritten so, and their bound constants dropped."""
    from onnx import helper, numpy_helper
    graph = onnx_model.graph
    values = {i.name: numpy_helper.to_array(i) for i in graph.initializer}
    used = set()
    for k, node in enumerate(graph.node):
        if node.op_type != "Clip":
            continue
        low, high = (float(values[n]) for n in node.input[1:3])
        graph.node[k].CopyFrom(helper.make_node("Clip", [node.input[0]], list(node.output), min=low, max=high))
    for node in graph.node:
        used.update(node.input)
    kept = [i for i in graph.initializer if i.name in used]
    del graph.initializer[:]
    graph.initializer.extend(kept)


def convert(model, out_path, outputs=None):
    import onnx
    from onnx import helper, numpy_helper

    nodes, inits = [], []
    name = lambda i: f"t{i}"

    def const(value, label):
        inits.append(numpy_helper.from_array(np.ascontiguousarray(value), label))
        return label

    def operand(i, op_index):
        """A tensor name; constants of an elementwise op become NCHW-broadcastable."""
        if i not in model.consts:
            return name(i)
        v = model.consts[i].astype(np.float32)
        if v.ndim == 4:
            v = v.transpose(0, 3, 1, 2)
        elif v.ndim == 1 and v.size > 1:
            v = v.reshape(1, -1, 1, 1)
        return const(v, f"c{op_index}_{i}")

    def with_activation(op_type, inputs, out, act, index, **attrs):
        if act == ACT_NONE:
            nodes.append(helper.make_node(op_type, inputs, [out], **attrs))
            return
        mid = f"{out}_pre"
        nodes.append(helper.make_node(op_type, inputs, [mid], **attrs))
        if act == ACT_RELU:
            nodes.append(helper.make_node("Relu", [mid], [out]))
        elif act == ACT_RELU6:
            relu6(helper, nodes, const, mid, out, index)
        else:
            sys.exit(f"activation {act} not handled")

    wanted = ({model.tensor(t): n for t, n in (pair.split("=") for pair in outputs.split(","))} if outputs
              else {model.outputs[0]: "output"})
    for k, op in enumerate(model.feeding(list(wanted))):
        ins, out = op.inputs, name(op.outputs[0])
        if op.code in (CONV_2D, DEPTHWISE_CONV_2D):
            padding, sh, sw, dh, dw, act = conv_options(op)
            _, h, wd, c = model.shapes[ins[0]]
            w = model.consts[ins[1]]
            kh, kw = w.shape[1], w.shape[2]
            (pt, pb), (pl, pr) = ((same_pads(h, kh, sh, dh), same_pads(wd, kw, sw, dw))
                                  if padding == PADDING_SAME else ((0, 0), (0, 0)))
            wname = const(w.transpose(3, 0, 1, 2) if op.code == DEPTHWISE_CONV_2D else w.transpose(0, 3, 1, 2),
                          f"w{k}")
            inputs = [name(ins[0]), wname] + ([const(model.consts[ins[2]], f"b{k}")] if len(ins) > 2 and ins[2] >= 0 else [])
            with_activation("Conv", inputs, out, act, k, kernel_shape=[kh, kw], strides=[sh, sw],
                            dilations=[dh, dw], pads=[pt, pl, pb, pr],
                            group=c if op.code == DEPTHWISE_CONV_2D else 1)
        elif op.code in (ADD, MUL):
            with_activation("Add" if op.code == ADD else "Mul", [operand(i, k) for i in ins], out,
                            elementwise_activation(op), k)
        elif op.code == RELU:
            nodes.append(helper.make_node("Relu", [name(ins[0])], [out]))
        elif op.code == RELU6:
            relu6(helper, nodes, const, name(ins[0]), out, k)
        elif op.code == PAD:
            p = model.consts[ins[1]].astype(np.int64)  # NHWC (before, after) pairs
            nchw = [p[0], p[3], p[1], p[2]]
            pads = const(np.array([v[0] for v in nchw] + [v[1] for v in nchw], np.int64), f"pads{k}")
            nodes.append(helper.make_node("Pad", [name(ins[0]), pads], [out], mode="constant"))
        elif op.code == MAX_POOL_2D:
            padding, sh, sw, fh, fw, act = pool_options(op)
            _, h, wd, _ = model.shapes[ins[0]]
            (pt, pb), (pl, pr) = ((same_pads(h, fh, sh, 1), same_pads(wd, fw, sw, 1))
                                  if padding == PADDING_SAME else ((0, 0), (0, 0)))
            with_activation("MaxPool", [name(ins[0])], out, act, k, kernel_shape=[fh, fw], strides=[sh, sw],
                            pads=[pt, pl, pb, pr])
        elif op.code == RESHAPE:
            # From a 4-D map (NCHW here) to rows in TFLite's NHWC order.
            target = model.shapes[op.outputs[0]]
            if len(model.shapes[ins[0]]) != 4 or len(target) == 4:
                sys.exit("only a reshape of a map to rows is handled")
            nhwc = f"{out}_nhwc"
            nodes.append(helper.make_node("Transpose", [name(ins[0])], [nhwc], perm=[0, 2, 3, 1]))
            shape = const(np.array([1 if i == 0 else v for i, v in enumerate(target)], np.int64), f"shape{k}")
            nodes.append(helper.make_node("Reshape", [nhwc, shape], [out]))
        elif op.code == CONCATENATION:
            axis = op.options.scalar(0, "i")
            if len(model.shapes[ins[0]]) == 4:
                axis = [0, 2, 3, 1][axis]
            with_activation("Concat", [name(i) for i in ins], out, op.options.scalar(1, "b"), k, axis=axis)
        elif op.code == DEPTH_TO_SPACE:
            nodes.append(helper.make_node("DepthToSpace", [name(ins[0])], [out],
                                          blocksize=op.options.scalar(0, "i"), mode="DCR"))
        elif op.code == HARD_SWISH:
            nodes.append(helper.make_node("HardSwish", [name(ins[0])], [out]))
        elif op.code == LOGISTIC:
            nodes.append(helper.make_node("Sigmoid", [name(ins[0])], [out]))
        elif op.code == AVERAGE_POOL_2D:
            o = op.options
            _, h, wd, _ = model.shapes[ins[0]]
            if (o.scalar(4, "i"), o.scalar(3, "i")) != (h, wd):
                sys.exit("only global average pooling is handled")
            nodes.append(helper.make_node("GlobalAveragePool", [name(ins[0])], [out]))
        elif op.code == RESIZE_BILINEAR:
            _, h, wd, _ = model.shapes[ins[0]]
            oh, ow = (int(v) for v in model.consts[ins[1]])
            scales = const(np.array([1, 1, oh / h, ow / wd], np.float32), f"scales{k}")
            nodes.append(helper.make_node("Resize", [name(ins[0]), "", scales], [out], mode="linear",
                                          coordinate_transformation_mode="half_pixel"))
        elif op.code == CUSTOM and op.custom == TRANSPOSE_CONV_BIAS:
            _, sh, sw = transpose_conv_stride(op)
            w = model.consts[ins[1]]
            if (w.shape[1], w.shape[2]) != (sh, sw):
                sys.exit("transpose convolution with kernel != stride not handled")
            nodes.append(helper.make_node("ConvTranspose", [name(ins[0]), const(w.transpose(3, 0, 1, 2), f"w{k}"),
                                                            const(model.consts[ins[2]], f"b{k}")], [out],
                                          kernel_shape=[sh, sw], strides=[sh, sw]))
        else:
            sys.exit(f"operator {op.code} {op.custom} not handled")

    def nchw(i):
        n, h, w, c = model.shapes[i]
        return [n, c, h, w]

    renamed = {name(t): n for t, n in wanted.items()}
    renamed[name(model.inputs[0])] = "input"
    for node in nodes:
        node.input[:] = [renamed.get(v, v) for v in node.input]
        node.output[:] = [renamed.get(v, v) for v in node.output]

    def shape_of(i):
        return nchw(i) if len(model.shapes[i]) == 4 else model.shapes[i]

    graph = helper.make_graph(
        nodes, "mediapipe",
        [helper.make_tensor_value_info("input", onnx.TensorProto.FLOAT, nchw(model.inputs[0]))],
        [helper.make_tensor_value_info(n, onnx.TensorProto.FLOAT, shape_of(t)) for t, n in wanted.items()], inits)
    onnx_model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 14)],
                                   producer_name="quorvex tflite_to_onnx")
    onnx_model.doc_string = "MediaPipe model (c) Google LLC, Apache License 2.0; converted to ONNX"
    onnx.checker.check_model(onnx_model)
    opencv_clips(onnx_model)
    onnx.save(onnx_model, out_path)


def main(argv):
    if len(argv) in (4, 5) and argv[1] == "convert":
        convert(Model(argv[2]), argv[3], argv[4] if len(argv) == 5 else None)
    elif len(argv) in (5, 6, 7) and argv[1] == "reference":
        model = Model(argv[2])
        image = read_png_rgb(argv[3]).astype(np.float64) / 255.0
        h, w = model.shapes[model.inputs[0]][1:3]
        if image.shape[:2] != (h, w):
            sys.exit(f"{argv[3]}: the model takes {w} x {h}")
        if len(argv) == 7 and argv[6] == "signed":
            image = image * 2 - 1
        out = reference(model, image, model.tensor(argv[5]) if len(argv) > 5 else model.outputs[0])
        if argv[4].endswith(".f32"):
            out.astype("<f4").tofile(argv[4])
            return
        mask = out[0, :, :, 0]
        if len(argv) == 7 and argv[6] == "sigmoid":
            mask = 1 / (1 + np.exp(-np.clip(mask, -60, 60)))
        np.round(np.clip(mask, 0, 1) * 65535).astype("<u2").tofile(argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
