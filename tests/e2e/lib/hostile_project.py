"""Writes the hostile project of hostile_project.sh to standard output.

Argument: the folder holding plain.mp4, huge.png and the FIFO stuck.mp4.
"""
import json
import sys

shows = sys.argv[1]
SQUARE = {"topLeft": {"x": 0, "y": 0}, "topRight": {"x": 1, "y": 0}, "bottomRight": {"x": 1, "y": 1}, "bottomLeft": {"x": 0, "y": 1}}
WIDE = {"topLeft": {"x": 0, "y": 0}, "topRight": {"x": 16 / 9, "y": 0}, "bottomRight": {"x": 16 / 9, "y": 1}, "bottomLeft": {"x": 0, "y": 1}}
EDGE = {"bottomLength": 0, "enabled": True, "gamma": 1, "position": 0, "topLength": 0}
BLEND = {"enabled": False, "left": EDGE, "right": EDGE, "top": EDGE, "bottom": EDGE, "gamma": 1}


def video_item(item_id, name, path, width, height):
    return {"id": item_id, "type": "video", "name": name, "path": path, "hasAlpha": False, "alphaMode": "none",
            "runtimePlaybackMode": "webview-original", "nativeOptimizedKind": "none", "duration": 120,
            "width": width, "height": height, "fps": 30, "hasVideo": True, "hasAudio": False}


def clip(clip_id, kind, name, **extra):
    base = {"id": clip_id, "type": kind, "name": name, "start": 0, "duration": 120, "sourceIn": 0, "selected": False,
            "transform": WIDE}
    base.update(extra)
    return base


def layer(layer_id, clips):
    return {"id": layer_id, "name": layer_id, "enabled": True, "locked": False, "transform": SQUARE, "clips": clips,
            "audioClips": []}


media = [
    video_item("media-plain", "plain.mp4", f"{shows}/plain.mp4", 640, 360),
    video_item("media-stuck", "stuck.mp4", f"{shows}/stuck.mp4", 640, 360),
    {"id": "media-huge", "type": "image", "name": "huge.png", "path": f"{shows}/huge.png", "width": 65535,
     "height": 65535, "hasVideo": True, "hasAudio": False},
    {"id": "media-show", "type": "sequence", "name": "Show", "path": "", "sequenceId": "sequence-show", "sourceIn": 0,
     "duration": 120, "width": 1920, "height": 1080, "fps": 30, "hasVideo": True, "hasAudio": False},
]
storm = clip("clip-storm", "particle", "Storm", preset="dust", blendMode="screen", renderMode="softSprites", seed=7,
             emitter={"type": "point", "x": 960, "y": 540, "width": 0, "height": 0, "rate": 1000},
             particle={"lifetime": 60, "size": 512, "speed": 40, "spread": 360, "gravity": 0, "drag": 0},
             color={"start": "#ffffff", "end": "#ff8800"})
sequence = {"id": "sequence-show", "name": "Show", "duration": 120, "fps": 30, "width": 1920, "height": 1080,
            "transform": WIDE, "audioLayers": [], "videoLayers": [
                layer("layer-plain", [clip("clip-plain", "video", "Plain video", mediaItemId="media-plain", volume=1, muted=True)]),
                layer("layer-stuck", [clip("clip-stuck", "video", "Stuck pipe", mediaItemId="media-stuck", volume=1, muted=True)]),
                layer("layer-huge", [clip("clip-huge", "image", "Huge image", mediaItemId="media-huge")]),
                layer("layer-storm", [storm]),
            ]}
surface = {"id": "surface-1", "name": "Wall", "enabled": True, "sourceSequenceId": "sequence-show", "sourceUv": SQUARE,
           "outputTransform": SQUARE, "blend": BLEND}
output = {"id": "output-1", "name": "Output 1", "aspectRatio": 16 / 9, "transform": SQUARE, "blend": BLEND,
          "bake": {"enabled": False, "status": "none"}}
project = {"id": "project-hostile", "name": "Hostile", "mediaItems": media, "sequences": [sequence],
           "surfaces": [surface], "outputs": [output], "activeSequenceId": "sequence-show"}
json.dump({"schemaVersion": 1, "project": project}, sys.stdout, indent=1)
