// Builds the player's data files from a readable description (JSON): the
// main data file "mainData" (the global managers and the first scene), the
// scene file "level0" (the same scene, for loads by build index) and the
// shared assets file "sharedassets0.assets" (the first scene's preload list).
// Every object is made by the engine's own classes and written with the
// engine's serialized-file writer. The engine's classes must be registered
// first (StartPlayerDataBuilderEngine). One thread.
//
// Description:
//   "managers":      class names of the global managers to store, created
//                    with their defaults ("PlayerSettings", "InputManager", ...)
//   "sceneManagers": class names of the scene's managers ("SceneSettings",
//                    "RenderSettings"),
//                    created with their defaults, stored with the scene
//   "buildSettings": {"scenes": [...], "version": "...", "graphicsAPIs": [...]}
//   "audioSettings": {"m_DSPBufferSize": frames}: the AudioManager's mix
//                    block (0 keeps the default of 1024; 256 gives the
//                    finest steps of a source's playing time)
//   "qualitySettings": {"m_CurrentQuality": index}: the QualitySettings'
//                    level the player starts on
//   "scriptAssemblies": the MonoManager's assembly file names, in order
//                    ("OrvixEngine.dll" first)
//   "shaderNames":   {"UI/Default": "UI/UI-Default.shader", ...}: names
//                    under which the ScriptMapper finds built-in shaders
//   "shaderSources": ["<shader source>", ...]: readable shader sources
//                    beside the description, built as a script field's
//                    {"shader"} is into shader assets of the main data,
//                    which the ScriptMapper finds under their own names
//                    (Shader.Find("ImageEffects/Colour/Sepia"))
//   "scene":         [ game object, ... ], a game object being
//                    {"name": "...", "rectTransform": bool (a RectTransform
//                     instead of a Transform) or {"anchorMin", "anchorMax",
//                     "pivot", "anchoredPosition", "sizeDelta"} (a
//                     RectTransform with those values, each [x, y]),
//                     "position": [x, y, z], "tag": a tag name the
//                     tag manager defines by default ("Player"),
//                     "active": false (stored inactive; default true),
//                     "rotation": [x, y, z] (degrees), "scale": [x, y, z],
//                     "components": [ component, ... ],
//                     "children": [ game object, ... ]}
//                    and a component {"class": ..., field: value, ...}:
//                    "Canvas" with "renderMode" (0 overlay, 1 camera,
//                    2 world) and "sortingOrder";
//                    "Camera" with "backgroundColor" [r, g, b, a],
//                    "clearFlags" (1 to 4), "fieldOfView", "near", "far",
//                    "hdr" (bool);
//                    "MeshFilter" with "mesh": "cube" (a unit cube asset)
//                    or {"box": [x, y, z]} (a box of that size);
//                    "MeshRenderer" with "material": {"shader": a built-in
//                    shader resource ("Internal-ForwardDiffuse.shader"),
//                    "color": [r, g, b, a], optional "name", optional
//                    "textures": {property: {"png": ... as a script
//                    field's texture, optional "scale": [x, y] (the
//                    tiling)}}} (a material asset
//                    referring to the built-in resource file; materials
//                    described with the same "name" are one asset), or
//                    {"shaderSource": a readable shader source, built as a
//                    script field's {"shader"}, ...} in place of "shader"
//                    (a bundle stores the shader with its assets); optional
//                    "properties":
//                    {property: a number (a float) or [x, y, z, w] (a vector
//                    or colour)}, with a source shader only the properties
//                    its text declares; or "materials": [material, ...]
//                    instead, the renderer's materials in order (those past
//                    the mesh's sub-meshes draw its last one again);
//                    "Light" with "type" (0 spot,
//                    1 directional, 2 point), "color" [r, g, b, a], "intensity",
//                    "shadows" (0 none, 1 hard, 2 soft);
//                    "ParticleSystem" with "duration", "looping", "rate",
//                    "startLifetime", "startSpeed", "startSize",
//                    "startColor" [r, g, b, a], "maxParticles",
//                    "bursts" [[time, count], ...] (at most four) and
//                    "simulationSpace" ("local" or "world"), "collision"
//                    {"planes": names of objects built before, or
//                    "world": true; "bounce", "dampen", "radius",
//                    "sendCollisionMessages"};
//                    "ParticleSystemRenderer" with "material":
//                    {"shaderFile": a Glintform text file beside the
//                    description} (a shader asset of that text and a
//                    material of it); "AudioSource"
//                    with "clip": {"name", "source" (an audio file, copied),
//                    "resource" (the copy's name in the data folder),
//                    "frequency", "channels", "length"} (a clip described
//                    again with the same "resource" is the same asset; a
//                    different description of it is refused), "loop",
//                    "playOnAwake"; "AudioListener" without fields;
//                    "BoxCollider" with "size" [x, y, z], "center" [x, y, z],
//                    "isTrigger"; "SphereCollider" with "radius", "center",
//                    "isTrigger"; "CapsuleCollider" with "radius", "height",
//                    "center", "isTrigger"; "CharacterController" with
//                    "height", "radius", "center", "slopeLimit",
//                    "stepOffset"; "Rigidbody" with "mass",
//                    "drag", "isKinematic", "useGravity", "constraints"
//                    (bits of 0x7E), "interpolate" (0, 1 or 2);
//                    "Animation" with "clips" and "clip" (names of described
//                    clips), "wrapMode", "playAutomatically",
//                    "animatePhysics", "cullingType";
//                    "TextMesh" (its MeshRenderer comes with it) with "text",
//                    "font": {"family": "DejaVu Sans" (an installed font
//                    file the builder knows by family), "size": pixels} (a
//                    dynamic font holding the file's bytes and a material of
//                    the built-in "Font.shader", the renderer's material),
//                    "characterSize", "anchor" (0 to 8), "alignment" (0 to
//                    2), "color" [r, g, b, a];
//                    "GUIText" with "text", "fontSize", "anchor" (0 to 8),
//                    "pixelOffset" [x, y], "color" [r, g, b, a] (the
//                    default font); "GUITexture" with "texture" {"png":
//                    path}, "color" [r, g, b, a], "pixelInset" [x, y, w,
//                    h]; "GUILayer" (on a camera, draws and hit-tests them);
//                    "MonoBehaviour" with "script": "Namespace.Class",
//                    "executionOrder" (optional, written to the class's
//                    script asset: later orders run their messages later),
//                    for a button "onClick": [{"target": {"ref": path,
//                    "component": class}, "method": name, "argument":
//                    optional bool, integer, number or text}, ...] (its
//                    click event's stored calls, in order) and
//                    "fields": {name: value} (numbers, booleans, strings,
//                    enumerations and layer masks by number, vectors, Rect and Color as
//                    arrays of numbers, serializable value records as
//                    objects of their fields, RectOffset as {"left",
//                    "right", "top", "bottom"}, {"material": as
//                    MeshRenderer's} for a field that takes a material, and
//                    {"texture": {"png": a PNG file, its absolute path or
//                    its name beside the description}} for a field that
//                    takes a texture: a readable RGBA texture of the
//                    file's pixels, one per file and settings, stored in
//                    the shared assets file and listed in its preload
//                    list; optional "linear" (bool), "filter" (0-2),
//                    "wrap" (0-1) and "readable" (bool)),
//                    {"shader": a readable shader source beside the
//                    description} for a field that takes a shader: built by
//                    Tools/ShaderBuilder (includes from the Include folder
//                    of the source's Shaders folder) into one shader asset
//                    per file, named after its path below that folder,
//                    stored with the scene,
//                    {"clip": as AudioSource's} for an audio clip,
//                    {"textAsset": {"name", "file" | "text"}} for a text
//                    asset (stored with the scene),
//                    {"ref": "Root/Child"} for a described object of the
//                    same list, {"prefab": "Name"} (or "Name/Child") for a
//                    described prefab, each with an optional "component":
//                    "AudioSource" or "Namespace.Class" (without it the
//                    object itself, or its first component the field can
//                    hold), and JSON arrays for array and List fields of
//                    any of these (serializable record elements as objects
//                    of their fields));
//                    "CanvasRenderer" without fields.
//                    Assets are stored with the scene, after its objects;
//                    those script fields name before the game objects, and
//                    script components after every other object, each after
//                    the script components it names (a loading thread's
//                    script field finds only objects already read).
//   "bitmapFonts":   [ font, ... ]: the scene's baked fonts
//                    (Tools/DataBuilder/BitmapFontBuilder.h), each a font
//                    texture, a material and a font stored in the scene's
//                    shared assets file and listed in its preload list; a
//                    script field taking a font names one by
//                    {"bitmapFont": "name"}
//   "laterScenes":   [ {"sceneManagers", "bitmapFonts", "prefabs", "scene"}, ... ]: the
//                    scenes of build index 1 on, as many as "buildSettings"
//                    names after the first, each into "level<index - 1>"
//                    with its own "sharedassets<index>.assets" (the first
//                    scene is then in "mainData" alone)
//   "prefabs":       [ game object, ... ], hierarchies stored in the shared
//                    assets file with their own script assets and the
//                    assets they name, listed in its preload list and
//                    never part of the scene; their {"ref"} paths name
//                    objects among the prefabs.
//   "clips":         [ clip, ... ], animation clips stored in the shared
//                    assets file and listed in its preload list, a clip being
//                    {"name": "...", "legacy": bool, "compressed": bool,
//                     "wrapMode": int, "sampleRate": number,
//                     "positionCurves" / "scaleCurves" / "rotationCurves":
//                       [{"path": "...", "keys": [key, ...]}, ...],
//                     "floatCurves": [{"path", "attribute", "classID",
//                       "keys"}, ...],
//                     "events": [{"time", "functionName", "data",
//                       "floatParameter", "intParameter"}, ...]}
//                    and a key {"time": t, "value": v, "inSlope": v,
//                    "outSlope": v} (v: [x, y, z], [x, y, z, w] or a number;
//                    slopes default to 0).
//   "controllers":   [ controller, ... ], animator controllers stored in the
//                    shared assets file after the clips and listed in its
//                    preload list, a controller being {"name": "...", and
//                    the animation builder's description
//                    (Tools/AnimationBuilder/ControllerDescriptionJson.h)},
//                    its "clips" naming described clips.
//
// Bundle mode: a description holding "bundle" writes one asset bundle
// instead: its files and its two download forms, "bundle.orvixraw" (stored)
// and "bundle.orvixweb" (LZMA). "bundle": {"assetBundleName": "...",
// "dependencies": [names], then either
//   "file": the first file's name ("CAB-..." or "CustomAssetBundle..."),
//   "assets": [{"path": "...", "gameObject": game object}, ...] (each asset a
//             game object hierarchy filed under its lower-cased path, its
//             objects, the built assets they refer to and its scripts its
//             preload set, the first one the main asset), or besides them
//             {"textAsset": {"name", "file" | "text"}} (a text asset of the
//             bytes of the file, absolute or beside the description, or
//             the text) and {"texture": {"name", "png" | "jpg"}} (a
//             readable texture of the PNG or JPEG file) and {"audioClip": {"name",
//             "source"}} (a clip of an Ogg Vorbis or PCM WAV file, its
//             length and format read from the file and its bytes the
//             bundle's "<file>.resS"; one a bundle), each filed under its
//             lower-cased name,
//   "resource": text of the "<file>.resS" file
// or
//   "scenes": [{"name": "Level1", "scene": [game object, ...]}, ...]
//             (a streamed-scene bundle: "BuildPlayer-<first>.sharedAssets"
//             with the table of contents, then "BuildPlayer-<name>" each)}.
#pragma once

#include <string>

// Registers the engine's classes and messages (once per process).
void StartPlayerDataBuilderEngine();

// Writes the three files (or the bundle) into the folder (created when
// missing). False with the reason in error for a malformed description or a
// failed write. Files the description names are read from descriptionFolder.
bool BuildPlayerData(const std::string& descriptionText, const std::string& outputFolder,
                     std::string& error, const std::string& descriptionFolder = std::string());

// Script values that wrap native records (a layout group's padding) are
// freed by their finalisers: collects what the builds left unreachable and
// runs those finalisers, so nothing is left at exit. Nothing when no build
// started the script runtime.
void ReleaseUnreachableScriptValues();
