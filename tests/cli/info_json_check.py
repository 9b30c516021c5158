#!/usr/bin/env python3
"""`meshferry info --json` on files of each kind, checked against the
documented schema and for the facts that matter.

Usage: info_json_check.py MESHFERRY SCHEMA
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

import jsonschema

meshferry, schema_path = sys.argv[1], sys.argv[2]


def xm(stride, vertices, indices, face_count=None, vertex_format=0x20000002):
    header = struct.pack("<6i", 4, len(indices) // 3 if face_count is None else face_count, vertex_format,
                         stride, len(vertices), len(indices))
    body = b"".join(struct.pack("<3f", *v[:3]) + b"\0\xf8\x1f\0" + struct.pack("<%df" % len(v[3:]), *v[3:])
                    for v in vertices)
    return header + body + struct.pack("<%dH" % len(indices), *indices)


SCENE = (b'*MATERIAL_LIST {\n*MATERIAL 0 {\n*MATERIAL_NAME "Caf\xe9"\n*MAP_DIFFUSE {\n*BITMAP "wall.tga"\n}\n}\n}\n'
         b'*GROUP "Props" {\n*GEOMOBJECT {\n*NODE_NAME "Barrel"\n}\n}\n'
         b'*GEOMOBJECT {\n*NODE_NAME "Caf\xe9 sign"\n*MESH {\n*MESH_NUMVERTEX 1\n'
         b'*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 1.5 -2 0.1\n}\n}\n}\n')

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as folder:
    files = {
        "plain.xm": xm(16, [(0, 0, 0), (1, 2, 3), (0, 1, 0)], [0, 1, 2]),
        "odd.XM": xm(24, [(0, 0, 0, 0.5, 0.25)], [0, 3, 9, 0], face_count=7, vertex_format=0x20000102),
        "scene.ase": SCENE,
        "grouped.ase": b'*GROUP "G" {\n*GEOMOBJECT {\n*NODE_NAME "Only"\n}\n}\n',
        "broken.ase": b"*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX x\n}\n}\n",
        "readme.txt": b"not a mesh",
        "range.xm": struct.pack("<6i", 4, 0, 0, 16, 0, -3),
        "rocks.obj": b"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\no Big\nf 1 2 3\no Small\nf 1/1 2/1 3/1\nl 1 2\n",
        "broken.obj": b"v 0 0 0\nv 1 0 x\n",
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    paths = [os.path.join(folder, name) for name in files] + [os.path.join(folder, "missing.xm")]
    run = subprocess.run([meshferry, "info", "--json"] + paths, capture_output=True)
    check(run.returncode == 1, "exit status %d with unreadable files, not 1" % run.returncode)
    document = json.loads(run.stdout.decode("utf-8"))
    with open(schema_path) as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    jsonschema.Draft202012Validator(schema).validate(document)

    by_name = {os.path.basename(f["path"]): f for f in document["files"]}
    check([f["path"] for f in document["files"]] == paths, "files not in the order given")
    plain = by_name["plain.xm"]
    check(plain["warnings"] == [] and plain["read_failure"] is None, "plain.xm: %r" % plain)
    check(plain["xm"]["bounding_box"] == {"min": [0, 0, 0], "max": [1, 2, 3]}, "plain.xm box")
    odd = by_name["odd.XM"]
    check(odd["format"] == "XM" and odd["xm"]["layout"] == "textured24", "odd.XM layout")
    check(len(odd["warnings"]) == 3, "odd.XM: one warning of each kind: %r" % odd["warnings"])
    check(odd["xm"]["index_range"] == {"min": 0, "max": 9}, "odd.XM index range")
    scene = by_name["scene.ase"]["ase"]
    check([(o["number"], o["name"], o["group"]) for o in scene["objects"]] ==
          [(0, "Barrel", "Props"), (1, "Caf\ufffd sign", None)], "scene objects: %r" % scene["objects"])
    check(scene["objects"][1]["bounding_box"] == {"min": [1.5, -2, 0.1], "max": [1.5, -2, 0.1]}, "scene box")
    check(scene["materials"][0]["bitmaps"] == ["wall.tga"], "scene materials")
    check(scene["ase2xm"]["writes"] and scene["ase2xm"]["object"] == 1 and scene["ase2xm"]["layout"] == "plain16",
          "scene plan: %r" % scene["ase2xm"])
    grouped = by_name["grouped.ase"]["ase"]["ase2xm"]
    check(not grouped["writes"] and "inside groups" in grouped["failure"], "grouped plan: %r" % grouped)
    broken = by_name["broken.ase"]
    check(broken["read_failure"] and broken["ase"]["ase2xm"]["failure"] == broken["read_failure"], "broken.ase")
    check(broken["read_failure"] == "'x' is not a valid integer value" and
          broken["read_failure_place"] == {"line": 3, "byte": None, "field": None}, "broken.ase place: %r" % broken)
    check(by_name["range.xm"]["read_failure"] == "Range check error" and
          by_name["range.xm"]["read_failure_place"] == {"line": None, "byte": 20, "field": "index count"},
          "range.xm place: %r" % by_name["range.xm"])
    check(plain["read_failure_place"] is None and by_name["missing.xm"]["read_failure_place"] is None,
          "a place only where one is known")
    check(by_name["readme.txt"]["format"] == "unknown", "readme.txt")
    check(by_name["missing.xm"]["xm"] is None and "Cannot open file" in by_name["missing.xm"]["read_failure"],
          "missing.xm")

    rocks = by_name["rocks.obj"]
    check(rocks["format"] == "OBJ" and rocks["xm"] is None and rocks["ase"] is None and "gltf" not in rocks,
          "rocks.obj: %r" % rocks)
    check([(o["number"], o["name"], o["line"], o["layout"]) for o in rocks["obj"]["objects"]] ==
          [(0, "Big", 5, "plain16"), (1, "Small", 7, "textured24")], "rocks.obj objects: %r" % rocks["obj"])
    check(rocks["obj"]["obj2xm"]["name"] == "Big" and rocks["obj"]["objects_by"] == "o", "rocks.obj plan")
    check(any('"l"' in w for w in rocks["warnings"]), "rocks.obj: the l line passed over: %r" % rocks["warnings"])
    broken_obj = by_name["broken.obj"]
    check(broken_obj["read_failure"] == '"x" is not a number' and
          broken_obj["read_failure_place"] == {"line": 2, "byte": None, "field": None}, "broken.obj: %r" % broken_obj)
    check("gltf" not in plain and "obj" not in plain and "obj" not in scene, "XM and ASE entries keep their shape")

    glb = subprocess.run([meshferry, "xm2gltf", "-q", "-o", folder, os.path.join(folder, "plain.xm")],
                         capture_output=True)
    check(glb.returncode == 0, "xm2gltf of plain.xm: %r" % glb.stderr)
    gltf_run = subprocess.run([meshferry, "info", "--json", os.path.join(folder, "plain.glb")], capture_output=True)
    gltf_document = json.loads(gltf_run.stdout.decode("utf-8"))
    jsonschema.Draft202012Validator(schema).validate(gltf_document)
    gltf = gltf_document["files"][0]
    check(gltf["format"] == "glTF" and gltf["gltf"]["generator"].startswith("meshferry ") and
          gltf["gltf"]["objects"][0]["name"] == "plain" and gltf["gltf"]["objects"][0]["vertices"] == 3 and
          gltf["gltf"]["gltf2xm"]["writes"], "plain.glb: %r" % gltf)

    good = subprocess.run([meshferry, "info", "--json", paths[0]], capture_output=True)
    check(good.returncode == 0, "exit status %d for a readable file" % good.returncode)

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
