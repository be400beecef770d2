// Skid marks, tyre smoke and sparks laid by a vehicle's wheels.
#pragma once

class Game;
class Vehicle;

// Once a tick for every vehicle after its physics.
void Vehicles_AddSkidmarks(Game& game, const Vehicle& vehicle);
