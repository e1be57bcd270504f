// Reference kit picture for the kit view, seen from behind the throne.
// Rendered twice over: once lit (the picture), once per piece with that piece
// pure white and everything else pure black, unlit (its mask). Declare
// MaskPiece=N on the command line for mask N; leave it out for the picture.

#version 3.7;
#ifndef (MaskPiece) #declare MaskPiece = -1; #end
#declare Photo = (MaskPiece < 0);

global_settings {
  assumed_gamma 1.0
  max_trace_level 6
  #if (Photo) ambient_light rgb 0.16 #else ambient_light rgb 0 #end
}

// ---------------------------------------------------------------- camera
// The basis vectors are spelled out so that Anchor() below can place a
// piece exactly on the ray through a point of the picture.
#declare CamLoc   = <0, 1.4, -2.4>;
#declare CamTilt  = radians(18);
#declare CamDir   = <0, -sin(CamTilt), cos(CamTilt)>;
#declare CamUp    = <0,  cos(CamTilt), sin(CamTilt)>;
#declare CamRight = <16/9, 0, 0>;

camera {
  perspective
  location  CamLoc
  direction CamDir
  up        CamUp
  right     CamRight
}

// The point at height Y on the ray through (U, V) of the picture, U from the
// left and V from the top, both as fractions of the picture.
#macro Anchor(U, V, Y)
  #local D = CamDir + (U - 0.5) * CamRight + (0.5 - V) * CamUp;
  #local T = (Y - CamLoc.y) / D.y;
  (CamLoc + T * D)
#end

// ---------------------------------------------------------------- materials
#declare MaskOn  = texture { pigment { rgb 1 } finish { emission 1 ambient 0 diffuse 0 } }
#declare MaskOff = texture { pigment { rgb 0 } finish { emission 0 ambient 0 diffuse 0 } }

// Texture T for the picture; in a mask, white for piece Id and black for the rest.
#macro Mat(Id, T)
  #if (Photo) texture { T } #else #if (Id = MaskPiece) texture { MaskOn } #else texture { MaskOff } #end #end
#end

#declare Chrome = texture {
  pigment { rgb <0.78, 0.79, 0.82> }
  finish { ambient 0.05 diffuse 0.12 specular 0.9 roughness 0.0015 metallic brilliance 5
           reflection { 0.55, 0.8 metallic } }
}
#declare DarkMetal = texture {
  pigment { rgb <0.08, 0.08, 0.09> }
  finish { ambient 0.04 diffuse 0.35 specular 0.5 roughness 0.01 reflection 0.08 }
}
#declare Lacquer = texture {
  pigment { granite color_map { [0 rgb <0.33, 0.025, 0.04>] [0.97 rgb <0.36, 0.03, 0.045>] [1 rgb <0.7, 0.25, 0.2>] } scale 0.01 }
  finish { ambient 0.05 diffuse 0.55 specular 0.9 roughness 0.001 reflection { 0.05, 0.3 } }
}
#declare SnareShell = texture {
  pigment { rgb <0.72, 0.73, 0.75> }
  normal { gradient y 0.15 scale 0.012 }
  finish { ambient 0.05 diffuse 0.2 specular 0.8 roughness 0.003 metallic reflection { 0.4, 0.6 metallic } }
}
#declare Coated = texture {
  pigment { granite color_map { [0 rgb <0.90, 0.88, 0.82>] [1 rgb <0.83, 0.81, 0.75>] } scale 0.02 }
  normal { granite 0.08 scale 0.004 }
  finish { ambient 0.1 diffuse 0.78 specular 0.12 roughness 0.05 }
}
#declare KickHead = texture {
  pigment { rgb <0.86, 0.85, 0.80> }
  finish { ambient 0.1 diffuse 0.7 specular 0.1 roughness 0.06 }
}
// Bronze with the lathe rings of a turned cymbal and a polished bell.
#declare Bronze = texture {
  pigment { onion color_map {
      [0.00 rgb <0.82, 0.58, 0.27>] [0.40 rgb <0.58, 0.38, 0.14>]
      [0.60 rgb <0.66, 0.45, 0.18>] [1.00 rgb <0.82, 0.58, 0.27>] }
    scale 0.006 }
  normal { onion 0.6 scale 0.0025 }
  finish { ambient 0.04 diffuse 0.5 specular 0.8 roughness 0.004 metallic brilliance 2
           reflection { 0.25, 0.45 metallic } }
}
// Brushed alloy of the pedals' footboards: light enough to read on the dark rug.
#declare Alloy = texture {
  pigment { rgb <0.62, 0.63, 0.66> }
  normal { bumps 0.04 scale <0.0008, 0.0008, 0.05> }
  finish { ambient 0.08 diffuse 0.55 specular 0.6 roughness 0.02 metallic reflection 0.12 }
}
#declare Rubber = texture { pigment { rgb 0.03 } finish { ambient 0.02 diffuse 0.4 specular 0.2 roughness 0.05 } }
#declare Felt = texture { pigment { rgb <0.85, 0.84, 0.8> } finish { ambient 0.1 diffuse 0.7 } }

// ---------------------------------------------------------------- parts
// A drum along +y: batter head at y = 0, shell down to -Depth.
#macro Drum(R, Depth, ShellTex, Id, Lugs, TopHead)
union {
  difference {
    cylinder { <0, -Depth + 0.001, 0>, <0, -0.001, 0>, R }
    cylinder { <0, -Depth, 0>, <0, 0, 0>, R - 0.006 }
    Mat(Id, ShellTex)
  }
  cylinder { <0, -0.003, 0>, <0, 0, 0>, R - 0.002 Mat(Id, TopHead) }
  cylinder { <0, -Depth, 0>, <0, -Depth + 0.003, 0>, R - 0.002 Mat(Id, KickHead) }
  // triple-flanged hoops
  #for (E, 0, 1)
    #local Y0 = (E = 0 ? 0.012 : -Depth - 0.012);
    difference {
      cylinder { <0, Y0 - 0.012, 0>, <0, Y0 + 0.012, 0>, R + 0.012 }
      cylinder { <0, Y0 - 0.02, 0>, <0, Y0 + 0.02, 0>, R - 0.003 }
      Mat(Id, Chrome)
    }
    torus { R + 0.009, 0.005 translate <0, Y0 + 0.012, 0> Mat(Id, Chrome) }
  #end
  // lug casings and tension rods
  #for (L, 0, Lugs - 1)
    #local A = 360 * (L + 0.5) / Lugs;
    union {
      sphere_sweep { linear_spline 2, <R + 0.012, -Depth * 0.38, 0>, 0.011, <R + 0.012, -Depth * 0.62, 0>, 0.011 }
      cylinder { <R + 0.008, -Depth * 0.36, 0>, <R + 0.008, 0.02, 0>, 0.0035 }
      cylinder { <R + 0.008, -Depth * 0.64, 0>, <R + 0.008, -Depth - 0.02, 0>, 0.0035 }
      cylinder { <R + 0.008, 0.02, 0>, <R + 0.008, 0.03, 0>, 0.006 }
      Mat(Id, Chrome)
      rotate y * A
    }
  #end
}
#end

// A cymbal of radius R along +y, bell up; Bell is the bell's radius.
#macro Cymbal(R, Bell, Id)
lathe {
  cubic_spline 12,
  <0, 0.034>, <0, 0.034>, <Bell * 0.55, 0.032>, <Bell, 0.012>, <Bell * 1.35, 0.006>,
  <R, -0.014>, <R, -0.0165>, <Bell * 1.35, 0.0035>, <Bell, 0.0095>, <Bell * 0.55, 0.0295>,
  <0, 0.0315>, <0, 0.0315>
  Mat(Id, Bronze)
}
#end

// A stand tube from the floor to Top, with a tripod of radius Spread.
#macro Tripod(Base, Top, Spread, Tex, Id)
union {
  cylinder { Base + <0, 0.25, 0>, Top, 0.012 }
  cylinder { Base + <0, 0.04, 0>, Base + <0, 0.45, 0>, 0.016 }
  #for (L, 0, 2)
    #local Foot = Base + vrotate(<Spread, 0.012, 0>, y * (120 * L + 30));
    cylinder { Base + <0, 0.28, 0>, Foot, 0.008 }
    sphere { Foot, 0.014 scale <1, 0.6, 1> translate <0, -Foot.y * 0.4, 0> }
  #end
  Mat(Id, Tex)
}
#end

#macro Tilter(P, Id)
union {
  sphere { P - <0, 0.03, 0>, 0.018 }
  cylinder { P - <0, 0.03, 0>, P + <0, 0.06, 0>, 0.005 }
  cylinder { P + <0, 0.028, 0>, P + <0, 0.04, 0>, 0.02 Mat(Id, Felt) }
  Mat(Id, Chrome)
}
#end

// ---------------------------------------------------------------- pieces
#declare PCrash1 = Anchor(0.328125, 0.222222, 1.28);
#declare PCrash2 = Anchor(0.636719, 0.229167, 1.26);
#declare PHiHat  = Anchor(0.294922, 0.40625,  0.87);
#declare PRide   = Anchor(0.777344, 0.3125,   1.05);
#declare PTom1   = Anchor(0.455078, 0.329861, 0.9);
#declare PTom2   = Anchor(0.556641, 0.333333, 0.9);
#declare PSnare  = Anchor(0.410156, 0.493056, 0.70);
#declare PTom3   = Anchor(0.644531, 0.5,      0.62);
#declare PKick   = Anchor(0.501953, 0.621528, 0.42);
#declare PPedal  = Anchor(0.353516, 0.84375,  0.0);

// 0 crash 1 (16")
union {
  Cymbal(0.205, 0.05, 0)
  rotate <-18, 0, 10> translate PCrash1
}
Tilter(PCrash1, -1)
Tripod(<PCrash1.x - 0.05, 0, PCrash1.z + 0.12>, PCrash1 - <0, 0.03, 0>, 0.3, Chrome, -1)

// 1 crash 2 (18")
union {
  Cymbal(0.23, 0.055, 1)
  rotate <-18, 0, -9> translate PCrash2
}
Tilter(PCrash2, -1)
Tripod(<PCrash2.x + 0.06, 0, PCrash2.z + 0.12>, PCrash2 - <0, 0.03, 0>, 0.3, Chrome, -1)

// 3 ride (20"), a big bell
union {
  Cymbal(0.255, 0.075, 3)
  rotate <-14, 0, -12> translate PRide
}
Tilter(PRide, -1)
Tripod(<PRide.x + 0.05, 0, PRide.z + 0.1>, PRide - <0, 0.03, 0>, 0.32, Chrome, -1)

// 2 hi-hat (15") and 9 its pedal. The stand stands on the line from the
// pedal's heel towards the cymbals, its footboard pointing at the throne.
#declare HHDir  = vnormalize(<PHiHat.x - PPedal.x, 0, PHiHat.z - PPedal.z>);
#declare HHBase = PPedal + 0.47 * HHDir;
#declare HHTop  = <HHBase.x, PHiHat.y, HHBase.z>;
union {
  Cymbal(0.19, 0.05, 2)
  rotate <-4, 0, 0> translate HHTop + <0, 0.018, 0>
}
union {
  Cymbal(0.19, 0.05, 2)
  scale <1, -1, 1> translate HHTop - <0, 0.01, 0>
}
union {
  cylinder { HHTop - <0, 0.03, 0>, HHTop + <0, 0.12, 0>, 0.0045 }   // pull rod
  cylinder { HHTop + <0, 0.025, 0>, HHTop + <0, 0.055, 0>, 0.012 }  // clutch
  Mat(-1, Chrome)
}
Tripod(HHBase, HHTop - <0, 0.06, 0>, 0.26, Chrome, -1)
#declare HHYaw = degrees(atan2(-HHDir.x, -HHDir.z));
union {
  // footboard, toe at the stand and heel towards the throne
  box { <-0.04, 0.0, 0.0>, <0.04, 0.012, 0.34> Mat(9, Alloy) rotate x * -8 translate <0, 0.03, 0.05> }
  box { <-0.032, 0.0, 0.02>, <0.032, 0.004, 0.32> Mat(9, Rubber) translate <0, 0.013, 0> rotate x * -8 translate <0, 0.03, 0.05> }
  // heel plate and hinge
  box { <-0.042, 0.0, 0.37>, <0.042, 0.02, 0.52> Mat(9, Alloy) }
  cylinder { <-0.047, 0.024, 0.385>, <0.047, 0.024, 0.385>, 0.011 Mat(9, Chrome) }
  // base frame and chain to the rod
  box { <-0.06, 0.0, -0.04>, <0.06, 0.015, 0.06> Mat(9, DarkMetal) }
  cylinder { <0, 0.08, 0.05>, <0, 0.25, 0.0>, 0.006 Mat(9, Chrome) }
  rotate y * HHYaw
  translate HHBase
}

// 8 kick (22"), batter head towards the throne, and its pedal
#declare KickR = 0.265;
#declare KickC = <PKick.x, KickR + 0.02, PKick.z + 0.005>;
union {
  Drum(KickR, 0.45, Lacquer, 8, 10, KickHead)
  rotate x * -90   // batter head now faces -z
  translate KickC
}
union {  // spurs
  cylinder { KickC + <-0.2, -0.12, 0.1>, <KickC.x - 0.36, 0.0, KickC.z + 0.02>, 0.008 }
  cylinder { KickC + < 0.2, -0.12, 0.1>, <KickC.x + 0.36, 0.0, KickC.z + 0.02>, 0.008 }
  Mat(-1, Chrome)
}
union {
  box { <-0.045, 0.0, -0.40>, <0.045, 0.012, -0.06> Mat(8, Alloy) rotate x * 8 translate <0, 0.03, 0> }
  box { <-0.05, 0.0, -0.45>, <0.05, 0.02, -0.36> Mat(8, Alloy) }
  box { <-0.12, 0.0, -0.08>, <0.12, 0.015, 0.0> Mat(8, DarkMetal) }
  cylinder { <-0.1, 0.0, -0.03>, <-0.1, 0.2, -0.03>, 0.012 Mat(8, Chrome) }
  cylinder { < 0.1, 0.0, -0.03>, < 0.1, 0.2, -0.03>, 0.012 Mat(8, Chrome) }
  cylinder { <-0.1, 0.17, -0.03>, <0.1, 0.17, -0.03>, 0.01 Mat(8, Chrome) }
  cylinder { <0, 0.17, -0.03>, <0, 0.33, -0.01>, 0.004 Mat(8, Chrome) }
  cylinder { <0, 0.32, -0.035>, <0, 0.32, 0.0>, 0.03 Mat(8, Felt) }
  translate <KickC.x, 0, PKick.z>
}

// 4, 5 rack toms (10" and 12") on a post from the kick
union {
  Drum(0.13, 0.2, Lacquer, 4, 6, Coated)
  rotate <-14, 0, 6> translate PTom1
}
union {
  Drum(0.155, 0.22, Lacquer, 5, 6, Coated)
  rotate <-14, 0, -6> translate PTom2
}
union {
  cylinder { <KickC.x, KickC.y + KickR - 0.01, PTom1.z + 0.12>, <KickC.x, PTom1.y - 0.14, PTom1.z + 0.12>, 0.014 }
  cylinder { <KickC.x, PTom1.y - 0.14, PTom1.z + 0.12>, <PTom1.x + 0.05, PTom1.y - 0.16, PTom1.z + 0.06>, 0.009 }
  cylinder { <KickC.x, PTom1.y - 0.14, PTom1.z + 0.12>, <PTom2.x - 0.05, PTom2.y - 0.18, PTom2.z + 0.06>, 0.009 }
  Mat(-1, Chrome)
}

// 6 snare (14", steel shell) on its basket stand
union {
  Drum(0.178, 0.14, SnareShell, 6, 10, Coated)
  rotate <-8, 0, 4> translate PSnare
}
Tripod(<PSnare.x, 0, PSnare.z>, PSnare - <0, 0.2, 0>, 0.24, Chrome, -1)
union {
  #for (L, 0, 2)
    cylinder { PSnare - <0, 0.2, 0>, PSnare + vrotate(<0.15, -0.16, 0>, y * (120 * L + 90)), 0.006 }
  #end
  Mat(-1, Chrome)
}

// 7 floor tom (16") on three legs
union {
  Drum(0.2, 0.4, Lacquer, 7, 8, Coated)
  rotate <-3, 0, 0> translate PTom3
}
union {
  #for (L, 0, 2)
    #local A = 120 * L + 60;
    cylinder { PTom3 + vrotate(<0.235, -0.12, 0>, y * A), vrotate(<0.3, 0, 0>, y * A) + <PTom3.x, 0, PTom3.z>, 0.0075 }
  #end
  Mat(-1, Chrome)
}

// ---------------------------------------------------------------- room
// A dark rug under the kit on a wooden floor, and a dim backdrop.
box {
  <-1.5, -0.01, -1.2>, <1.8, 0.004, 1.3>
  Mat(-1, texture {
    pigment { granite color_map { [0 rgb <0.05, 0.05, 0.06>] [1 rgb <0.08, 0.075, 0.09>] } scale 0.03 }
    normal { granite 0.3 scale 0.005 }
    finish { ambient 0.08 diffuse 0.7 }
  })
}
plane {
  y, -0.005
  Mat(-1, texture {
    pigment { wood color_map { [0 rgb <0.15, 0.09, 0.05>] [0.6 rgb <0.11, 0.065, 0.035>] [1 rgb <0.17, 0.1, 0.055>] }
              turbulence 0.05 scale <0.05, 0.05, 1> }
    finish { ambient 0.06 diffuse 0.55 specular 0.2 roughness 0.03 reflection 0.04 }
  })
}
plane {
  z, 2.2
  Mat(-1, texture {
    pigment { gradient y color_map { [0 rgb <0.05, 0.055, 0.07>] [1 rgb <0.11, 0.12, 0.15>] } scale 3 }
    normal { waves 0.25 frequency 2 scale <0.18, 8, 1> }
    finish { ambient 0.15 diffuse 0.45 }
  })
}

#if (Photo)
// Soft lights: a key from above the throne, a cooler fill and a rim light
// behind the cymbals; bright panels above the kit give the chrome and the
// bronze something to reflect.
light_source {
  <-0.9, 3.4, -1.8> color rgb <1.0, 0.95, 0.88> * 1.6
  spotlight point_at <0, 0.5, 0.1> radius 28 falloff 55 tightness 1
  area_light <1.2, 0, 0>, <0, 0, 1.2>, 5, 5 adaptive 1 circular orient
  fade_distance 3.5 fade_power 2
}
light_source {
  <2.2, 2.2, -1.2> color rgb <0.75, 0.82, 1.0> * 0.55
  area_light <1, 0, 0>, <0, 0, 1>, 4, 4 adaptive 1 circular orient
  fade_distance 3 fade_power 2
}
light_source {
  <0.3, 2.6, 1.8> color rgb <1.0, 0.9, 0.8> * 0.6
  area_light <1.5, 0, 0>, <0, 0, 0.5>, 4, 3 adaptive 1 circular orient
}
box { <-1.6, 3.0, -1.6>, <1.6, 3.02, 1.4> texture { pigment { rgb <0.9, 0.88, 0.85> } finish { emission 0.9 diffuse 0 } } no_shadow }
background { rgb 0 }
#else
background { rgb 0 }
#end
